// Fields of a node graph chosen by hand, and remembered: the editor offers a prompt's graph
// values to choose the prompt, negative, seed and model from, and the choice is kept (a
// preference) for graphs of the same shape, which later imports follow.

import { pictureBytesOf } from '../storage/pictureBytes';
import { readGenerationData, type GenerationData } from '../formats/generationData';
import {
  chosenFields,
  graphCandidates,
  rememberChoice,
  type ChosenFields,
  type GraphCandidates,
  type GraphChoice,
  type GraphChoices,
} from '../formats/graphFields';
import { promptFieldsFromGeneration, type GenerationPromptFields } from '../formats/promptFields';
import type { LibraryCore } from './LibraryCore';

export function graphChoiceActions(core: LibraryCore) {
  return {
    /**
     * The values a prompt's picture offers, when it holds a node graph: read from the picture
     * itself, a stored one by its URL or a new one from its data URL. Undefined for a picture
     * without a graph, or one that cannot be read (a missing file, say).
     */
    async graphFieldsOf(picture: string | null | undefined): Promise<GraphCandidates | undefined> {
      if (picture === null || picture === undefined || picture === '') return undefined;
      try {
        const bytes = picture.startsWith('data:')
          ? pictureBytesOf(picture).bytes
          : (await core.env.storage.readPicture(picture))?.bytes;
        if (bytes === undefined) return undefined;
        const reading = readGenerationData(bytes);
        const graph = reading.kind === 'generation' ? reading.data.graph : undefined;
        return graph === undefined ? undefined : graphCandidates(graph);
      } catch {
        return undefined;
      }
    },

    /** Remembers the fields chosen for graphs of this shape, and stores the choices. */
    rememberGraphChoice(fingerprint: string, choice: GraphChoice): void {
      const graphChoices = rememberChoice(core.state.graphChoices, fingerprint, choice);
      core.update({ graphChoices });
      core
        .call(() => core.env.storage.savePreference('graphChoices', graphChoices))
        .catch((error: unknown) => {
          core.failed('remember the fields chosen', error);
        });
    },
  };
}

/** The prompt fields a picture gives, with the fields a remembered choice picked laid over. */
function withChosenFields(
  fields: GenerationPromptFields,
  chosen: ChosenFields,
): GenerationPromptFields {
  const seed = chosen.seed === undefined ? undefined : Number(chosen.seed);
  return {
    ...fields,
    ...(chosen.prompt === undefined ? {} : { promptText: chosen.prompt }),
    ...(chosen.negativePrompt === undefined ? {} : { negativePrompt: chosen.negativePrompt }),
    // A seed beyond what a number holds exactly stays in the notes only, as on import.
    ...(seed === undefined ? {} : { seed: Number.isSafeInteger(seed) ? seed : null }),
    ...(chosen.model === undefined ? {} : { modelVersion: chosen.model }),
  };
}

/**
 * The fields of a picture's generation data, after the choice remembered for its graph's shape
 * when there is one; `followed` says whether one was.
 */
export function fieldsFollowingChoices(
  data: GenerationData | undefined,
  fileName: string,
  choices: GraphChoices,
): { fields: GenerationPromptFields; followed: boolean } {
  const fields = promptFieldsFromGeneration(data, fileName);
  const graph = data?.graph;
  if (graph === undefined || Object.keys(choices).length === 0) return { fields, followed: false };
  const candidates = graphCandidates(graph);
  const choice = Object.hasOwn(choices, candidates.fingerprint)
    ? choices[candidates.fingerprint]
    : undefined;
  if (choice === undefined) return { fields, followed: false };
  return { fields: withChosenFields(fields, chosenFields(candidates, choice)), followed: true };
}
