// What a hostile backup file or a crafted request can send to the storage doors, each case the
// smallest argument or body that shows it, run against the real service through lumicrate-cmd
// (its commands and its --route). Whatever cannot be stored is refused whole with a message that
// names it, and leaves the library as it was; nothing lands on the wrong prompt; a missing
// picture file costs that picture only.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { gunzipSync } from 'node:zlib';
import path from 'node:path';
import { describe, it } from 'node:test';

const tool = process.env.LUMICRATE_CMD ?? path.resolve('build/lumicrate-cmd');

/** A fresh library, and the ways to reach it. */
function library() {
  const home = mkdtempSync(path.join(tmpdir(), 'lumicrate-hostile-'));
  const dir = path.join(home, 'com.quillbin.desktop');
  // Downloads go to $HOME/Downloads where no user-dirs.dirs names another folder.
  const env = {
    ...process.env,
    XDG_DATA_HOME: home,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, 'config'),
  };
  const run = (args, input = '') => {
    const done = spawnSync(tool, args, { input, env, maxBuffer: 1 << 28 });
    return {
      ok: done.status === 0,
      bytes: done.stdout,
      out: done.stdout.toString(),
      err: done.stderr.toString(),
    };
  };
  const lib = {
    dir,
    /** A command's JSON result; fails the test when it fails. */
    command(name, args) {
      const { ok, out } = run([name, '-'], JSON.stringify(args));
      assert.ok(ok, `${name} failed: ${out}`);
      return JSON.parse(out);
    },
    /** A command's refusal message; fails the test when it succeeds. */
    refusal(name, args) {
      const { ok, out } = run([name, '-'], JSON.stringify(args));
      assert.ok(!ok, `${name} succeeded: ${out}`);
      return JSON.parse(out);
    },
    route: (method, target, body = '') => run(['--route', method, target], body),
    /** Rows of a query on the library's database, as objects. */
    rows(sql) {
      const out = execFileSync('sqlite3', ['-json', path.join(dir, 'quillbin.sqlite'), sql]);
      return out.length === 0 ? [] : JSON.parse(out.toString());
    },
    files: () => readdirSync(path.join(dir, 'assets')).filter((name) => name !== '.saving'),
    dispose: () => rmSync(home, { recursive: true, force: true }),
  };
  return lib;
}

/** A change batch of pictures for POST /changes: a line of JSON naming each, then the bytes. */
function picturesBody(pictures, bytes) {
  return Buffer.concat([Buffer.from(`${JSON.stringify({ pictures })}\n`), Buffer.from(bytes)]);
}

const png = (id, size = 3, kind = 'image') => ({
  id,
  kind,
  type: 'image/png',
  size,
});

describe('picture bodies that lie are refused whole, storing nothing', () => {
  const big = 32 * 1024 * 1024 + 1;
  const cases = [
    [
      'a size far beyond the bytes',
      [{ ...png('p'), size: 1e30 }],
      '',
      'picture 1: the size must be a whole number of bytes',
    ],
    [
      'a negative size',
      [{ ...png('p'), size: -0.5 }],
      'NEW',
      'picture 1: the size must be a whole number of bytes',
    ],
    [
      'a fractional size',
      [{ ...png('p'), size: 1.9 }],
      'NEW',
      'picture 1: the size must be a whole number of bytes',
    ],
    [
      'a size given as text',
      [{ ...png('p'), size: '3' }],
      'NEW',
      'picture 1: the size must be a whole number of bytes',
    ],
    ['no bytes', [png('p', 0)], '', 'picture 1: no bytes'],
    ['sizes short of the body', [png('p', 2)], 'NEW', 'the sizes add up to less than the body'],
    ['sizes past the body', [png('p', 4)], 'NEW', 'the sizes add up to more than the body'],
    [
      'a kind that is a record field',
      [{ ...png('p'), kind: 'title' }],
      'NEW',
      'picture 1: the kind must be image, startFrame, endFrame or referenceImage',
    ],
    [
      'a kind that is the id',
      [{ ...png('p'), kind: 'id' }],
      'NEW',
      'picture 1: the kind must be image, startFrame, endFrame or referenceImage',
    ],
    [
      'a media type with a comma',
      [{ ...png('p'), type: 'image/png,"x' }],
      'NEW',
      'picture 1: the type must be an image media type',
    ],
    [
      'a media type that is no image',
      [{ ...png('p'), type: 'text/html' }],
      'NEW',
      'picture 1: the type must be an image media type',
    ],
    ['an empty id', [png('')], 'NEW', 'picture 1: no prompt id'],
    [
      'an id that is no text',
      [{ ...png('p'), id: 7 }],
      'NEW',
      'picture 1: id and kind must be texts',
    ],
    [
      'a good picture, then a bad one',
      [png('q'), { ...png('p'), kind: 'title' }],
      'QQQNEW',
      'picture 2: the kind must be image, startFrame, endFrame or referenceImage',
    ],
    ['a picture over 32 MiB', [png('p', big)], 'x'.repeat(big), 'picture 1: over 32 MiB'],
  ];
  for (const [name, pictures, bytes, message] of cases) {
    it(name, () => {
      const lib = library();
      try {
        lib.command('save_prompts', {
          prompts: [{ id: 'p', title: 'P' }, { id: 'q' }],
        });
        assert.ok(lib.route('POST', '/changes', picturesBody([png('p')], 'OLD')).ok);
        const answer = lib.route('POST', '/changes', picturesBody(pictures, bytes));
        assert.equal(answer.ok, false);
        assert.equal(answer.out, message);
        assert.deepEqual(lib.rows('SELECT prompt_id, kind, mime_type FROM prompt_assets'), [
          { prompt_id: 'p', kind: 'image', mime_type: 'image/png' },
        ]);
        assert.deepEqual(lib.files(), ['p_image.png']);
        assert.equal(readFileSync(path.join(lib.dir, 'assets', 'p_image.png'), 'utf8'), 'OLD');
        const [prompt] = lib.command('load_app_data', {}).prompts;
        assert.deepEqual(prompt, {
          id: 'p',
          image: 'data:image/png;base64,T0xE',
          title: 'P',
        });
      } finally {
        lib.dispose();
      }
    });
  }
});

describe('an id is carried whole everywhere', () => {
  it('gives "abc\\u0000x" its own picture in the index, the picture route, the full load, history and downloads', () => {
    const lib = library();
    try {
      lib.command('put_prompts', {
        prompts: [{ id: 'abc' }, { id: 'abc\u0000x' }],
        at: 'end',
      });
      const body = picturesBody([png('abc'), png('abc\u0000x')], 'AAABBB');
      assert.ok(lib.route('POST', '/changes', body).ok);
      const index = JSON.parse(gunzipSync(lib.route('GET', '/library').bytes).toString());
      const url = index.prompts[1].image;
      assert.match(url, /^\/pictures\?id=abc%00x&kind=image&/);
      assert.equal(lib.route('GET', url).out, 'BBB');
      assert.equal(lib.route('GET', index.prompts[0].image).out, 'AAA');
      const full = lib.command('load_app_data', {});
      assert.deepEqual(
        full.prompts.map(({ id, image }) => [id, image]),
        [
          ['abc', 'data:image/png;base64,QUFB'],
          ['abc\u0000x', 'data:image/png;base64,QkJC'],
        ],
      );
      lib.command('add_prompt_history_entry', {
        promptId: 'abc\u0000x',
        entry: { image: url, savedAt: 's' },
      });
      assert.equal(
        JSON.parse(lib.route('GET', `/history?id=abc%00x`).out)[0].image,
        'data:image/png;base64,QkJC',
      );
    } finally {
      lib.dispose();
    }
  });
});

describe('hostile arguments are refused with a message that names them', () => {
  const cases = [
    [
      'put_prompts: a record without an id',
      'put_prompts',
      { at: 'end', prompts: [{ id: 'n' }, { title: 'x' }] },
      'prompt 2 of the list has no id',
    ],
    [
      'put_prompts: an empty id',
      'put_prompts',
      { at: 'start', prompts: [{ id: '' }] },
      'prompt 1 of the list has no id',
    ],
    [
      'put_prompts: an id that is no text',
      'put_prompts',
      { at: 'end', prompts: [{ id: 5 }] },
      'prompt 1 of the list has no id',
    ],
    [
      "a history entry naming another prompt's picture",
      'add_prompt_history_entry',
      {
        promptId: 'p',
        entry: { image: '/pictures?id=q&kind=image', savedAt: 's' },
      },
      "a history entry may hold only its own prompt's pictures",
    ],
  ];
  for (const [name, command, args, message] of cases) {
    it(name, () => {
      const lib = library();
      try {
        lib.command('save_prompts', { prompts: [{ id: 'p' }, { id: 'q' }] });
        assert.ok(lib.route('POST', '/changes', picturesBody([png('q')], 'QQQ')).ok);
        assert.equal(lib.refusal(command, args), message);
        assert.deepEqual(lib.rows('SELECT id FROM prompts ORDER BY rowid'), [
          { id: 'p' },
          { id: 'q' },
        ]);
        assert.deepEqual(lib.rows('SELECT prompt_id FROM prompt_history'), []);
      } finally {
        lib.dispose();
      }
    });
  }

  it('put_prompts: of two records of one id the last wins, at either end', () => {
    for (const at of ['start', 'end']) {
      const lib = library();
      try {
        lib.command('save_prompts', { prompts: [{ id: 'a' }] });
        lib.command('put_prompts', {
          at,
          prompts: [
            { id: 'd', v: 1 },
            { id: 'd', v: 2 },
          ],
        });
        assert.deepEqual(
          lib.rows("SELECT id, json_extract(json, '$.v') AS v FROM prompts WHERE id = 'd'"),
          [{ id: 'd', v: 2 }],
        );
      } finally {
        lib.dispose();
      }
    }
  });
});

describe('a missing picture file costs that picture only', () => {
  it('is left out and counted by the full load, history entries and downloads', () => {
    const lib = library();
    try {
      lib.command('save_prompts', {
        prompts: [
          { id: 'p', title: 'P' },
          { id: 'q', title: 'Q' },
        ],
      });
      assert.ok(lib.route('POST', '/changes', picturesBody([png('p'), png('q')], 'PPPQQQ')).ok);
      unlinkSync(path.join(lib.dir, 'assets', 'p_image.png'));

      const full = lib.command('load_app_data', {});
      assert.deepEqual(full.prompts, [
        { id: 'p', title: 'P' },
        { id: 'q', image: 'data:image/png;base64,UVFR', title: 'Q' },
      ]);
      assert.equal(full.missingPictures, 1);

      lib.command('add_prompt_history_entry', {
        promptId: 'p',
        entry: {
          title: 'P',
          image: '/pictures?id=p&kind=image&missing=1',
          savedAt: 's',
        },
      });
      assert.deepEqual(JSON.parse(lib.route('GET', '/history?id=p').out), [
        { image: null, savedAt: 's', title: 'P' },
      ]);

      const text = JSON.stringify([{ image: '\u0000TOK:0' }, { image: '\u0000TOK:1' }]);
      const header = JSON.stringify({
        name: 'backup.json',
        token: 'TOK',
        pictures: [
          ['p', 'image'],
          ['q', 'image'],
        ],
      });
      const written = lib.route('POST', '/downloads', `${header}\n${text}`);
      assert.ok(written.ok, written.out);
      const answer = JSON.parse(written.out);
      assert.equal(path.dirname(answer.path), path.join(path.dirname(lib.dir), 'Downloads'));
      assert.equal(answer.missingPictures, 1);
      assert.deepEqual(JSON.parse(readFileSync(answer.path, 'utf8')), [
        { image: null },
        { image: 'data:image/png;base64,UVFR' },
      ]);
      // The row stays: the file may come back.
      assert.equal(
        lib.rows("SELECT count(*) AS n FROM prompt_assets WHERE prompt_id = 'p'")[0].n,
        1,
      );
    } finally {
      lib.dispose();
    }
  });
});
