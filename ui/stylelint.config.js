// Colours come from the tokens (assets/tokens.css) by name, so the palette is stated once.
export default {
  ignoreFiles: ['dist/**', 'node_modules/**', 'assets/tokens.css'],
  rules: {
    'color-no-hex': true,
    'color-named': 'never',
  },
};
