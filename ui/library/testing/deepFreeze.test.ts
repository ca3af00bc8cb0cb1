import { describe, expect, it } from 'vitest';

import type { Prompt } from '../../model/records';
import { started } from './controllerFixture';
import { deepFreeze } from './deepFreeze';

describe('deepFreeze', () => {
  it('freezes nested objects and arrays and leaves bytes writable', () => {
    const bytes = new Uint8Array([1, 2]);
    const record = deepFreeze({ id: 'a', cameraMotion: ['pan'], variables: { x: {} }, bytes });
    expect(Object.isFrozen(record)).toBe(true);
    expect(Object.isFrozen(record.cameraMotion)).toBe(true);
    expect(Object.isFrozen(record.variables.x)).toBe(true);
    expect(() => record.cameraMotion.push('tilt')).toThrow(TypeError);
    bytes[0] = 9;
    expect(bytes[0]).toBe(9);
  });
});

describe('the controller fixture', () => {
  const stored = { 'qb-prompts-meta': [{ id: 'cat', title: 'Cat', cameraMotion: ['pan'] }] };

  it('holds the records of its state frozen, so a change in place throws', async () => {
    const { controller } = await started(stored);
    const [cat] = controller.getState().prompts;
    expect(cat?.title).toBe('Cat');
    expect(() => {
      // @ts-expect-error the state's records are read-only
      cat!.title = 'Dog';
    }).toThrow(TypeError);
    expect(() => {
      // @ts-expect-error so are the lists in them
      cat?.cameraMotion?.push('tilt');
    }).toThrow(TypeError);
  });

  it('freezes a record handed to an action, and the state it makes', async () => {
    const { controller } = await started(stored);
    const edited: Prompt = { id: 'cat', title: 'Black cat', cameraMotion: ['zoom'] };
    expect(await controller.savePrompt(edited)).toBe(true);
    expect(Object.isFrozen(edited)).toBe(true);
    const [saved] = controller.getState().prompts;
    expect(saved?.title).toBe('Black cat');
    expect(Object.isFrozen(saved)).toBe(true);
  });
});
