import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';
import { describe, expect, it, vi } from 'vitest';

const source = readFileSync(new URL('./command_bridge.js', import.meta.url), 'utf8');

type Post = (message: { name: string; args: string }) => Promise<unknown>;
interface PageWindow {
  webkit?: { messageHandlers: { lumicrate?: { postMessage: Post } } };
  lumicrate?: { invoke(name: string, args?: unknown): Promise<unknown> };
}

// Runs the bridge the way the host injects it: into a page whose message handler is `post`.
function installInto(post?: Post): PageWindow {
  const page: PageWindow = post ? { webkit: { messageHandlers: { lumicrate: { postMessage: post } } } } : {};
  runInNewContext(source, { window: page });
  return page;
}

async function rejection(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (reason) {
    return reason;
  }
  throw new Error('expected the call to be rejected');
}

describe('command bridge', () => {
  it('sends the name with the arguments as JSON text and resolves with the parsed result', async () => {
    const post = vi.fn<Post>().mockResolvedValue('{"indexeddbMigrated":true}');
    const page = installInto(post);
    await expect(page.lumicrate!.invoke('get_migration_status', {})).resolves.toEqual({ indexeddbMigrated: true });
    await page.lumicrate!.invoke('save_preference', { key: 'sortBy', value: null });
    await page.lumicrate!.invoke('load_app_data');
    post.mockResolvedValue('{"prompts":[],"folders":[],"templates":[]}');
    expect(Object.keys(await page.lumicrate!.invoke('load_app_data'))).toEqual(['prompts', 'folders', 'templates']);
    expect(post.mock.calls.map(([message]) => message)).toEqual([
      { name: 'get_migration_status', args: '{}' },
      { name: 'save_preference', args: '{"key":"sortBy","value":null}' },
      { name: 'load_app_data', args: '{}' },
      { name: 'load_app_data', args: '{}' },
    ]);
  });

  it('rejects with the plain message string, never an Error object', async () => {
    const message = 'invalid args `prompts` for command `save_prompts`: command save_prompts missing required key prompts';
    const page = installInto(() => Promise.reject(new Error(message)));
    expect(await rejection(page.lumicrate!.invoke('save_prompts', {}))).toBe(message);
  });

  it('rejects arguments that cannot be sent without calling the host', async () => {
    const post = vi.fn<Post>();
    const page = installInto(post);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(typeof (await rejection(page.lumicrate!.invoke('save_prompts', { prompts: [cyclic] })))).toBe('string');
    expect(post).not.toHaveBeenCalled();
  });

  it('is absent outside the host and cannot be replaced by the page', () => {
    expect(installInto().lumicrate).toBeUndefined();
    const page = installInto(vi.fn<Post>());
    const original = page.lumicrate;
    expect(() => {
      'use strict';
      (page as { lumicrate: unknown }).lumicrate = { invoke: () => Promise.resolve('forged') };
    }).toThrow(TypeError);
    expect(page.lumicrate).toBe(original);
    expect(Object.isFrozen(original)).toBe(true);
  });
});
