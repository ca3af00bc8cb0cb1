// The one way views read the controller: its state through useSyncExternalStore, so every
// component sees the same snapshot and redraws when it changes.

import { createContext, useContext, useSyncExternalStore } from 'react';

import type { LibraryController } from '../library/LibraryController';
import type { LibraryState } from '../library/LibraryState';

export const ControllerContext = createContext<LibraryController | null>(null);

/** The window's controller, given to the tree by the application root. */
export function useController(): LibraryController {
  const controller = useContext(ControllerContext);
  if (controller === null) throw new Error('useController outside the application root');
  return controller;
}

/**
 * The controller's state, or the part a selector picks from it. The selector must return a
 * value taken from the state as it is (a field, a list, a number), never a new object.
 */
export function useLibrary(controller: LibraryController): LibraryState;
export function useLibrary<T>(controller: LibraryController, select: (state: LibraryState) => T): T;
export function useLibrary<T>(
  controller: LibraryController,
  select?: (state: LibraryState) => T,
): T | LibraryState {
  const read = () => {
    const state = controller.getState();
    return select === undefined ? state : select(state);
  };
  return useSyncExternalStore(controller.subscribe, read, read);
}
