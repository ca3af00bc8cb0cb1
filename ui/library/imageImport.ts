// Prompts made from generated pictures: each file dropped on the window (or chosen with "Import
// Images…") becomes a prompt with its picture and the generation data its generator wrote into
// it. The files are read one at a time and their pictures stored one at a time, so two hundred
// pictures of megabytes are never all held at once.

import type { PictureBytes } from '../storage/LibraryStorage';
import type { DeepReadonly } from '../model/deepReadonly';
import { timestamp, type Prompt } from '../model/records';
import { readGenerationData } from '../formats/generationData';
import { fieldsFollowingChoices } from './graphChoices';
import type { LibraryCore } from './LibraryCore';
import { imagesImportedMessage } from './messages';

/** A picture file to import: a File is one. */
export interface ImageSource {
  name: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

/** The largest picture a prompt takes as it is, as in the editor. */
const IMAGE_IMPORT_LIMIT = 4 * 1024 * 1024;

/**
 * A file bigger than this is not read at all and counts as unreadable: no generator writes a
 * picture that large, and reading a film dropped by mistake would hold gigabytes in the page.
 */
const IMAGE_READ_LIMIT = 256 * 1024 * 1024;

/** A prompt made from a picture already holds a prompt the library has when both say this. */
const sameGeneration = (prompt: Pick<Prompt, 'promptText' | 'seed'>) =>
  `${prompt.promptText ?? ''}\u0000${prompt.seed ?? ''}`;

/** A prompt made from a file, with the file's picture as storage takes it. */
interface MadePrompt {
  prompt: Prompt;
  picture: PictureBytes;
}

export function imageImportActions(core: LibraryCore) {
  return {
    /**
     * Imports picture files as prompts, in one pass with a progress line. A file that is no
     * picture this reader knows is counted as unreadable; a picture whose prompt text and seed a
     * prompt of the library has already is skipped as a duplicate.
     */
    importImages(files: readonly ImageSource[]): Promise<boolean> {
      const { env } = core;
      const active = core.state.activeFolder;
      const folder = core.state.folders.some((f) => f.id === active && f.system !== true)
        ? active
        : '';
      const seen = new Set(core.state.prompts.map(sameGeneration));
      const counts = { added: 0, duplicates: 0, unreadable: 0, scaled: 0, cut: 0, remembered: 0 };
      const staged: DeepReadonly<Prompt>[] = [];
      // Each picture is stored while the next file is read: the host writes while the page
      // reads. One request per picture keeps the page from holding large buffers, which it frees
      // late. A failed store is thrown where it is awaited.
      let storing: Promise<void> = Promise.resolve();
      const store = async (made: MadePrompt) => {
        await storing;
        storing = core.sync.storeNewImages([made]).then((stored) => {
          staged.push(...stored);
        });
        storing.catch(() => {});
      };
      /** The prompt a file makes, or why it makes none. */
      const promptOf = async (
        file: ImageSource,
      ): Promise<MadePrompt | 'duplicate' | 'unreadable'> => {
        if (file.size > IMAGE_READ_LIMIT) return 'unreadable';
        // A file that cannot be read (moved away meanwhile, say) is one unreadable file among
        // the others, not the end of the import.
        const read = await file.arrayBuffer().catch(() => undefined);
        if (read === undefined) return 'unreadable';
        let bytes = new Uint8Array(read);
        const reading = readGenerationData(bytes);
        if (reading.kind === 'unreadable') return 'unreadable';
        const { fields, followed } = fieldsFollowingChoices(
          reading.kind === 'generation' ? reading.data : undefined,
          file.name,
          core.state.graphChoices,
        );
        if (fields.promptText !== '' && seen.has(sameGeneration(fields))) return 'duplicate';
        let type: string = reading.mediaType;
        if (bytes.length > IMAGE_IMPORT_LIMIT) {
          const smaller = await env.shrinkPicture?.(bytes, type, IMAGE_IMPORT_LIMIT);
          if (smaller === undefined) return 'unreadable';
          ({ bytes, type } = smaller);
          counts.scaled += 1;
        }
        seen.add(sameGeneration(fields));
        // Counted once the file is sure to become a prompt, as the other counts are.
        if (reading.cut === true) counts.cut += 1;
        if (followed) counts.remembered += 1;
        const stamp = timestamp(env.now);
        return {
          prompt: { ...fields, id: env.newId(), folder, createdAt: stamp, updatedAt: stamp },
          picture: { type, bytes },
        };
      };

      return core.write('import the images', async () => {
        try {
          for (const [index, file] of files.entries()) {
            core.update({ working: `Importing images… ${index + 1} of ${files.length}` });
            const made = await promptOf(file);
            if (made === 'unreadable') counts.unreadable += 1;
            else if (made === 'duplicate') counts.duplicates += 1;
            else await store(made);
          }
          await storing;
          if (staged.length > 0) await core.sync.appendPrompts(staged);
        } catch (error) {
          // Pictures stored for prompts that never joined the list go again.
          await storing.catch(() => {});
          await core.sync.discardNewPictures(staged);
          throw error;
        } finally {
          core.update({ working: null });
        }
        counts.added = staged.length;
        const message = imagesImportedMessage(counts);
        if (counts.added === 0 && files.length > 0) core.showFailure(message);
        else core.showToast(message);
      });
    },
  };
}
