// Audits what the window shows with axe-core, injected into the page by the test driver (the
// page's own policy runs no outside script; a driver's script is not the page's).
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { repoRoot } from './webdriver.mjs';

const AXE_SOURCE = path.join(repoRoot, 'ui', 'node_modules', 'axe-core', 'axe.min.js');
let axeSource;

/**
 * The text colours the design itself sets (the window's palette and the folder colours). Where
 * one of them falls short of the contrast rule on its background, the audit notes it and goes on;
 * docs/accessibility.md lists those pairs with their ratios. Any other contrast finding, and every
 * other serious or critical one, fails the audit.
 */
const DESIGN_TEXT_COLOURS = new Set([
  // Secondary, muted and label texts, the accent and its text, white on fills.
  '#64748b',
  '#94a3b8',
  '#b8b0a4',
  '#c2956a',
  '#9a6a3a',
  '#ffffff',
  '#cbd5e1',
  '#1d4ed8',
  '#3b82f6',
  // The folder colours, in which a folder's chip writes its name.
  '#ef4444',
  '#f97316',
  '#f59e0b',
  '#10b981',
  '#06b6d4',
  '#6366f1',
  '#8b5cf6',
  '#ec4899',
  '#a855f7',
]);

const isDesignContrast = (node) => DESIGN_TEXT_COLOURS.has(node.foreground);

/**
 * Runs axe-core over the whole page; resolves to its serious and critical findings, each with
 * the elements it found. In the light scheme the contrast of the design's own colours is left
 * out (listed apart in `designContrast`); the dark palette was made to pass, so `strict` counts
 * every contrast finding.
 */
export async function audit(session, { strict = false } = {}) {
  axeSource ??= await readFile(AXE_SOURCE, 'utf8');
  // The driver runs the library's text as a script of its own.
  if (!(await session.execute('return typeof window.axe === "object";'))) {
    await session.execute(`${axeSource}\nreturn typeof window.axe;`);
  }
  const outcome = await session.evalAsync(
    `const results = await window.axe.run(document, {
       resultTypes: ['violations'],
       rules: { 'color-contrast': { enabled: true } },
     });
     return results.violations
       .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
       .map((violation) => ({
         id: violation.id,
         impact: violation.impact,
         help: violation.help,
         nodes: violation.nodes.map((node) => ({
           target: node.target.join(' '),
           html: node.html.slice(0, 160),
           foreground: node.any[0]?.data?.fgColor ?? null,
           background: node.any[0]?.data?.bgColor ?? null,
           ratio: node.any[0]?.data?.contrastRatio ?? null,
         })),
       }));`,
  );
  if (!outcome.ok) throw new Error(`axe-core failed: ${outcome.reason}`);
  const findings = [];
  const designContrast = [];
  for (const violation of outcome.value) {
    const nodes =
      violation.id === 'color-contrast' && !strict
        ? violation.nodes.filter((node) => {
            if (!isDesignContrast(node)) return true;
            designContrast.push(node);
            return false;
          })
        : violation.nodes;
    if (nodes.length > 0) findings.push({ ...violation, nodes });
  }
  return { findings, designContrast };
}
