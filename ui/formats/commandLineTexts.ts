// Generation data written as a command line: Midjourney's description ("a lighthouse --ar 16:9
// --v 6.1 Job ID: …", its parameters after the prompt, as the prompt is typed there) and the
// older InvokeAI's "Dream" text ("a cat [blurry]" -s 50 -S 42 -W 512 -H 512 -C 7.5 -A k_lms),
// whose negative words stand in square brackets inside the prompt.
import { generation, NOTHING, type Found } from './foundGeneration';
import type { ParameterPair } from './webUiParameters';

/**
 * The job id Midjourney ends its description with. No white space is matched before it: tried
 * at every position of a long run of spaces, that would cost the square of the run.
 */
const JOB_ID = /Job ID:\s*([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\s*$/i;

/** Where the parameters begin: the first " --name" after the prompt. */
const FIRST_PARAMETER = /(?:^|\s)--[a-z]/i;

/**
 * Midjourney's description: the prompt, then its parameters, then the job id. `--no` gives the
 * negative prompt, `--v` or `--niji` the model; the parameters as typed stay in the settings.
 * Undefined when the text has neither a job id nor a version parameter, so that it is no
 * Midjourney text.
 */
export function fromMidjourneyText(description: string): Found {
  let text = description.trim();
  const job = JOB_ID.exec(text);
  if (job !== null) text = text.slice(0, job.index).trim();
  const start = text.search(FIRST_PARAMETER);
  const prompt = (start < 0 ? text : text.slice(0, start)).trim();
  const line = start < 0 ? '' : text.slice(start).trim();
  const options = new Map<string, string>();
  // Each "--name value…" up to the next "--"; a bounded walk over the split parts.
  for (const part of line.split(/\s(?=--[a-z])/i).slice(0, 100)) {
    const match = /^--([a-z]+)\s*([\s\S]*)$/i.exec(part.trim());
    if (match !== null)
      options.set((match[1] as string).toLowerCase(), (match[2] as string).trim());
  }
  const version = options.get('v') ?? options.get('version');
  const niji = options.get('niji');
  if (job === null && version === undefined && niji === undefined) return NOTHING;
  const parameters: ParameterPair[] = [];
  if (line !== '') parameters.push(['Parameters', line]);
  if (version !== undefined && version !== '') parameters.push(['Model', `v${version}`]);
  else if (niji !== undefined) parameters.push(['Model', niji === '' ? 'niji' : `niji ${niji}`]);
  if (job !== null) parameters.push(['Job ID', job[1] as string]);
  return generation('midjourney', prompt, options.get('no') ?? '', parameters);
}

/**
 * InvokeAI's negative words: each "[…]" in the prompt, taken out of it and joined, in order.
 * Brackets that do not close stay in the prompt.
 */
export function splitBracketedNegative(text: string): { prompt: string; negativePrompt: string } {
  const negatives: string[] = [];
  let prompt = '';
  let at = 0;
  for (;;) {
    const open = text.indexOf('[', at);
    const close = open < 0 ? -1 : text.indexOf(']', open + 1);
    if (close < 0) break;
    prompt += text.slice(at, open);
    const words = text.slice(open + 1, close).trim();
    if (words !== '') negatives.push(words);
    at = close + 1;
  }
  prompt += text.slice(at);
  return { prompt: prompt.replace(/\s{2,}/g, ' ').trim(), negativePrompt: negatives.join(', ') };
}

/** The Dream text's switches, by the names the web UIs give the same settings. */
const DREAM_SWITCHES: Readonly<Record<string, string>> = {
  s: 'Steps',
  S: 'Seed',
  C: 'CFG scale',
  A: 'Sampler',
  W: 'Width',
  H: 'Height',
  f: 'Denoise',
  m: 'Model',
};

/** The older InvokeAI's "Dream" text: a quoted prompt, then switches. */
export function fromDreamText(dream: string): Found {
  const text = dream.trim();
  let prompt: string;
  let rest: string;
  if (text.startsWith('"')) {
    const end = text.lastIndexOf('"');
    if (end <= 0) return NOTHING;
    prompt = text.slice(1, end).replace(/\\"/g, '"');
    rest = text.slice(end + 1);
  } else {
    const start = text.search(/(?:^|\s)-[a-zA-Z]\s/);
    prompt = start < 0 ? text : text.slice(0, start);
    rest = start < 0 ? '' : text.slice(start);
  }
  const parameters: ParameterPair[] = [];
  const words = rest.trim().split(/\s+/).slice(0, 200);
  for (let i = 0; i + 1 < words.length; i++) {
    const word = words[i] as string;
    const switchName = word.slice(1);
    if (word.startsWith('-') && Object.hasOwn(DREAM_SWITCHES, switchName)) {
      parameters.push([DREAM_SWITCHES[switchName] as string, words[i + 1] as string]);
      i++;
    }
  }
  const split = splitBracketedNegative(prompt);
  return generation('invokeai', split.prompt, split.negativePrompt, parameters);
}
