import { useRef, useState, type Dispatch, type SetStateAction } from 'react';

import type { PictureKind } from '../../model/records';
import {
  fieldsFromParameters,
  fillFields,
  pastedInto,
  undoFill,
  wholeParametersBlock,
  type FillUndo,
  type ParameterFields,
  type PastedText,
} from '../../library/parametersFill';
import type { WorkingCopy } from '../../library/promptDraft';

/** The parameters bar's offer: fields from a pasted block (and where) or from a picture. */
interface FillOffer {
  step: 'offer';
  fields: ParameterFields;
  pasted?: PastedText;
  picture?: PictureKind;
}

/** The bar offering a fill, or once filled, what Undo puts back and the offer it restores. */
export type FillBar = FillOffer | { step: 'filled'; undo: FillUndo; offer: FillOffer };

/** The prompt field as a paste found it: its text and the selection the paste replaces. */
interface PasteStart {
  before: string;
  start: number;
  end: number;
}

/**
 * The editor's parameters bar: what it offers (a pasted parameters block, a picture's
 * generation data) and the fill and undo it does on the working copy.
 */
export function useParametersFill(
  copy: WorkingCopy,
  setCopy: Dispatch<SetStateAction<WorkingCopy>>,
) {
  const [bar, setBar] = useState<FillBar | null>(null);
  const pasteStart = useRef<PasteStart | null>(null);

  return {
    bar,

    /** Ends the bar: the copy changed in a way its Undo would not put back. */
    end: () => setBar(null),

    /** A picture was added: its generation data is offered, else an offer nobody took goes. */
    pictureAdded(picture: PictureKind, fields: ParameterFields | undefined) {
      setBar((current) =>
        fields !== undefined
          ? { step: 'offer', fields, picture }
          : current?.step === 'offer'
            ? null
            : current,
      );
    },

    pictureRemoved(picture: PictureKind) {
      setBar((current) =>
        current?.step === 'offer' && current.picture === picture ? null : current,
      );
    },

    /** Notes the prompt field as a paste finds it, to tell what the paste put in. */
    promptPasted(field: HTMLTextAreaElement) {
      const start: PasteStart = {
        before: field.value,
        start: field.selectionStart,
        end: field.selectionEnd,
      };
      pasteStart.current = start;
      // The paste's own input comes before any timer; a paste that changed nothing leaves none.
      setTimeout(() => {
        if (pasteStart.current === start) pasteStart.current = null;
      });
    },

    /** Typing on in the prompt ends the bar; a paste of a whole parameters block offers it. */
    promptTyped(promptText: string) {
      const paste = pasteStart.current;
      pasteStart.current = null;
      setCopy((current) => ({ ...current, promptText }));
      const pasted = paste && pastedInto(paste.before, paste.start, paste.end, promptText);
      const block = pasted ? wholeParametersBlock(pasted.text) : null;
      setBar(
        pasted && block ? { step: 'offer', fields: fieldsFromParameters(block), pasted } : null,
      );
    },

    fill() {
      if (bar?.step !== 'offer') return;
      const filled = fillFields(copy, bar.fields, bar.pasted);
      setCopy(filled.copy);
      setBar({ step: 'filled', undo: filled.undo, offer: bar });
    },

    undo() {
      if (bar?.step !== 'filled') return;
      // Everything as just before the fill, the offer included, so it can be taken again.
      setCopy((current) => undoFill(current, bar.undo));
      setBar(bar.offer);
    },
  };
}
