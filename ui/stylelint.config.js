// Colours come from the tokens (assets/tokens.css) by name, so the palette is stated once, with
// its light and dark values side by side.
export default {
  ignoreFiles: ['dist/**', 'node_modules/**', 'assets/tokens.css'],
  rules: {
    'color-no-hex': true,
    'color-named': 'never',
    'function-disallowed-list': [
      'rgb',
      'rgba',
      'hsl',
      'hsla',
      'hwb',
      'lab',
      'lch',
      'oklab',
      'oklch',
    ],
  },
};
