import { describe, expect, it } from 'vitest';

import { HostStorage, type HostConnection } from './HostStorage';
import { legacyStore } from './legacyStore';

/** A host that notes each request as it is made and answers a change batch with no pictures. */
function recordingHost(migrated: boolean) {
  const requests: string[] = [];
  const host: HostConnection = {
    invoke: async (name) =>
      name === 'get_migration_status' ? { indexeddbMigrated: migrated } : null,
    request: async (method, path) => {
      requests.push(`${method} ${path}`);
      return new Response(JSON.stringify({ pictures: [] }));
    },
  };
  return { host, requests };
}

describe("the host's storage", () => {
  it("sends a write within the caller's turn once the take-over has run, before the page renders", async () => {
    const { host, requests } = recordingHost(true);
    const storage = new HostStorage(
      host,
      legacyStore(() => undefined),
    );
    await storage.applyChanges({ remove: ['a'] });
    expect(requests).toEqual(['POST /changes']);
    await new Promise((resolve) => setTimeout(resolve, 0));
    // A render the write's caller set off runs as a microtask: the request must be out before it.
    const written = storage.applyChanges({ remove: ['b'] });
    expect(requests).toEqual(['POST /changes', 'POST /changes']);
    await written;
  });

  it('sends nothing before the take-over has run, and checks again after a retry', async () => {
    const { host, requests } = recordingHost(true);
    const asked: string[] = [];
    const storage = new HostStorage(
      {
        ...host,
        invoke: async (name, args) => {
          asked.push(name);
          if (asked.length === 1) throw new Error('host gone');
          return host.invoke(name, args);
        },
      },
      legacyStore(() => undefined),
      { error: () => {} },
    );
    await expect(storage.applyChanges({ remove: ['a'] })).rejects.toThrow('host gone');
    expect(requests).toEqual([]);
    storage.retry();
    await storage.applyChanges({ remove: ['a'] });
    expect(asked).toEqual(['get_migration_status', 'get_migration_status']);
    expect(requests).toEqual(['POST /changes']);
  });
});
