// Checked by the type checker: these lines fail `tsc`, not the test run, when the type is wrong.
import { describe, expectTypeOf, it } from 'vitest';

import type { DeepReadonly } from './deepReadonly';
import type { JsonValue, Prompt, Template } from './records';

describe('DeepReadonly', () => {
  it('makes the lists and objects inside a record read-only', () => {
    expectTypeOf<DeepReadonly<Prompt>['cameraMotion']>().toEqualTypeOf<
      readonly string[] | undefined
    >();
    type Variable = NonNullable<DeepReadonly<Template>['variables']>[string];
    expectTypeOf<Variable['options']>().toEqualTypeOf<readonly string[] | undefined>();
    expectTypeOf<DeepReadonly<Prompt>>().not.toExtend<Prompt>();
    expectTypeOf<Prompt>().toExtend<DeepReadonly<Prompt>>();
  });

  it('reaches the fields a record holds without knowing them, and does not give up on them', () => {
    // JsonValue is recursive; a deep type that stops at the compiler's depth limit gives `any`.
    type Unknown = DeepReadonly<Prompt>[string];
    expectTypeOf<Unknown>().not.toBeAny();
    expectTypeOf<Unknown>().toEqualTypeOf<DeepReadonly<JsonValue> | undefined>();
    type List = Extract<DeepReadonly<JsonValue>, readonly unknown[]>;
    expectTypeOf<List>().not.toHaveProperty('push');
    expectTypeOf<List[number]>().toEqualTypeOf<DeepReadonly<JsonValue>>();
  });

  it('leaves bytes, files and functions alone, and gives sets and maps their read-only views', () => {
    interface Held {
      bytes: Uint8Array;
      buffer: ArrayBuffer;
      file: File;
      blob: Blob;
      run: (value: string) => void;
      ids: Set<string>;
      byId: Map<string, { names: string[] }>;
    }
    expectTypeOf<DeepReadonly<Held>>().toEqualTypeOf<{
      readonly bytes: Uint8Array;
      readonly buffer: ArrayBuffer;
      readonly file: File;
      readonly blob: Blob;
      readonly run: (value: string) => void;
      readonly ids: ReadonlySet<string>;
      readonly byId: ReadonlyMap<string, { readonly names: readonly string[] }>;
    }>();
  });
});
