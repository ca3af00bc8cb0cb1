import { useEffect, useState } from 'react';

import type { GraphCandidates } from '../../formats/graphFields';
import type { LibraryController } from '../../library/LibraryController';

interface PictureGraph {
  picture: string;
  candidates: GraphCandidates;
}

/**
 * The node-graph values of the picture, read again for every picture the prompt gets. An answer
 * for a picture the prompt no longer has (one replaced while it was read) is never given.
 */
export function usePictureGraph(
  controller: Pick<LibraryController, 'graphFieldsOf'>,
  picture: string | null,
): GraphCandidates | undefined {
  const [graph, setGraph] = useState<PictureGraph | null>(null);
  useEffect(() => {
    if (picture === null) return;
    let current = true;
    void controller.graphFieldsOf(picture).then((candidates) => {
      if (current) setGraph(candidates === undefined ? null : { picture, candidates });
    });
    return () => {
      current = false;
    };
  }, [controller, picture]);
  return graph !== null && graph.picture === picture ? graph.candidates : undefined;
}
