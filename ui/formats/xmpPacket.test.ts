import { describe, expect, it } from 'vitest';

import {
  readXmpProperties,
  XMP_PROPERTY_LIMIT,
  XMP_TEXT_LIMIT,
  type XmpProperty,
} from './xmpPacket';

const RDF = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"';
const DC = 'xmlns:dc="http://purl.org/dc/elements/1.1/"';
const XMP = 'xmlns:xmp="http://ns.adobe.com/xap/1.0/"';
const EXIF = 'xmlns:exif="http://ns.adobe.com/exif/1.0/"';
const TIFF = 'xmlns:tiff="http://ns.adobe.com/tiff/1.0/"';
const PHOTOSHOP = 'xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"';

/** A whole packet, wrapper and all, around one rdf:Description with `body` in it. */
function packet(body: string, descriptionAttributes = ''): string {
  return (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n' +
    '<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 6.0.0">\n' +
    ` <rdf:RDF ${RDF}>\n` +
    `  <rdf:Description rdf:about="" ${DC} ${XMP} ${EXIF} ${TIFF} ${PHOTOSHOP}` +
    `${descriptionAttributes}>\n${body}\n  </rdf:Description>\n` +
    ' </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end="w"?>'
  );
}

const alt = (...items: string[]) => `<rdf:Alt>${items.join('')}</rdf:Alt>`;
const li = (text: string, lang?: string) =>
  lang === undefined ? `<rdf:li>${text}</rdf:li>` : `<rdf:li xml:lang="${lang}">${text}</rdf:li>`;

// Midjourney's prompt, parameters and job id in dc:description, where public write-ups of AI
// picture metadata say it puts them ("Midjourney writes to EXIF Description fields",
// numonic.ai/blog/ai-dam-cant-delete-prompts); the text is in Midjourney's own prompt syntax.
const MIDJOURNEY_TEXT =
  'a lighthouse at dusk, oil painting --ar 16:9 --v 6.1 --stylize 250 ' +
  'Job ID: 4c3e9f2a-1b7d-4e8a-9c21-6f0d2b8a7e11';

// Draw Things saves its settings as JSON in the EXIF data of every picture
// (rentry.co/Draw-Things-API); in its XMP they are exif:UserComment, a language alternative.
const DRAW_THINGS_JSON =
  '{"c":"a red fox in the snow","uc":"blurry","seed":1234,"steps":20,"scale":4.5,' +
  '"sampler":"DPM++ 2M Karras","model":"flux_1_schnell_q8p.ckpt","size":"1024x1024"}';

// A web UI's parameters text, as the Stable Diffusion web UI writes it into its "parameters".
const WEB_UI_TEXT =
  'a red fox\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, CFG scale: 7, Seed: 1';

describe('readXmpProperties', () => {
  const forms: { name: string; xml: string; expected: XmpProperty[] }[] = [
    {
      name: 'a language alternative, as Midjourney writes its prompt',
      xml: packet(`<dc:description>${alt(li(MIDJOURNEY_TEXT, 'x-default'))}</dc:description>`),
      expected: [{ name: 'dc:description', text: MIDJOURNEY_TEXT }],
    },
    {
      name: 'JSON in exif:UserComment, as Draw Things writes it, and the tool that wrote it',
      xml: packet(
        `<xmp:CreatorTool>Draw Things</xmp:CreatorTool>\n` +
          `<exif:UserComment>${alt(li(DRAW_THINGS_JSON.replaceAll('"', '&quot;'), 'x-default'))}` +
          `</exif:UserComment>`,
      ),
      expected: [
        { name: 'xmp:CreatorTool', text: 'Draw Things' },
        { name: 'exif:UserComment', text: DRAW_THINGS_JSON },
      ],
    },
    {
      name: 'attributes of rdf:Description, before its elements, markup attributes left out',
      xml: packet(
        '<tiff:ImageDescription>second</tiff:ImageDescription>',
        ` xmp:CreatorTool="tool" Description="${WEB_UI_TEXT}" xml:lang="en" rdf:ID="d"`,
      ),
      expected: [
        { name: 'xmp:CreatorTool', text: 'tool' },
        { name: 'Description', text: WEB_UI_TEXT },
        { name: 'tiff:ImageDescription', text: 'second' },
      ],
    },
    {
      name: 'the x-default item of an alternative, wherever it is, else the first',
      xml: packet(
        `<dc:title>${alt(li('Leuchtturm', 'de'), li('lighthouse', 'X-Default'))}</dc:title>` +
          `<dc:rights>${alt(li('first', 'en'), li('second', 'fr'))}</dc:rights>`,
      ),
      expected: [
        { name: 'dc:title', text: 'lighthouse' },
        { name: 'dc:rights', text: 'first' },
      ],
    },
    {
      name: 'bags and sequences, their items joined',
      xml: packet(
        `<dc:subject><rdf:Bag>${li('fox')}${li('snow')}</rdf:Bag></dc:subject>` +
          `<dc:creator>\n <rdf:Seq>\n  ${li('one')}\n  ${li('')}\n </rdf:Seq>\n</dc:creator>`,
      ),
      expected: [
        { name: 'dc:subject', text: 'fox, snow' },
        { name: 'dc:creator', text: 'one, ' },
      ],
    },
    {
      name: 'simple text as written, with its white space and line breaks',
      xml: packet(`<photoshop:Instructions>  ${WEB_UI_TEXT}\n</photoshop:Instructions>`),
      expected: [{ name: 'photoshop:Instructions', text: `  ${WEB_UI_TEXT}\n` }],
    },
    {
      name: 'any prefix a file binds, named by the usual one of its namespace',
      xml:
        '<r:RDF xmlns:r="http://www.w3.org/1999/02/22-rdf-syntax-ns#">' +
        '<r:Description xmlns:d="http://purl.org/dc/elements/1.1/" ' +
        'xmlns:e="http://ns.adobe.com/exif/1.0/" e:UserComment="in an attribute">' +
        '<d:description><r:Alt><r:li xml:lang="x-default">prompt</r:li></r:Alt></d:description>' +
        '</r:Description></r:RDF>',
      expected: [
        { name: 'exif:UserComment', text: 'in an attribute' },
        { name: 'dc:description', text: 'prompt' },
      ],
    },
    {
      name: 'the default namespace, and an unknown one under the prefix written',
      xml: packet(
        '<description xmlns="http://purl.org/dc/elements/1.1/">default</description>' +
          '<sd:parameters xmlns:sd="http://example.com/sd/1.0/">unknown</sd:parameters>' +
          '<Description>none</Description>',
      ),
      expected: [
        { name: 'dc:description', text: 'default' },
        { name: 'sd:parameters', text: 'unknown' },
        { name: 'Description', text: 'none' },
      ],
    },
    {
      name: 'a prefix rebound inside an element, and in force again after it',
      xml: packet(
        '<dc:title xmlns:dc="http://ns.adobe.com/tiff/1.0/">inner</dc:title>' +
          '<dc:title>outer</dc:title>',
      ),
      expected: [
        { name: 'tiff:title', text: 'inner' },
        { name: 'dc:title', text: 'outer' },
      ],
    },
    {
      name: 'several descriptions, in document order',
      xml:
        `<rdf:RDF ${RDF}><rdf:Description ${DC}><dc:title>one</dc:title></rdf:Description>` +
        `<rdf:Description ${XMP} xmp:Label="two"/>` +
        `<rdf:Description ${DC}><dc:format>three</dc:format></rdf:Description></rdf:RDF>`,
      expected: [
        { name: 'dc:title', text: 'one' },
        { name: 'xmp:Label', text: 'two' },
        { name: 'dc:format', text: 'three' },
      ],
    },
    {
      name: 'CDATA kept as written, comments and processing instructions left out',
      xml: packet(
        '<dc:title><![CDATA[a <b> &amp; ]]><!-- a <note> -->c<?pi x?> &amp; d</dc:title>' +
          `<dc:format>${alt(`<rdf:li xml:lang="x-default"><![CDATA[<&>]]></rdf:li>`)}</dc:format>`,
      ),
      expected: [
        { name: 'dc:title', text: 'a <b> &amp; c & d' },
        { name: 'dc:format', text: '<&>' },
      ],
    },
    {
      name: 'structures, links and XML literals left out, the text around them read',
      xml: packet(
        '<xmpMM:History xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" ' +
          'xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"><rdf:Seq>' +
          '<rdf:li rdf:parseType="Resource"><stEvt:action>saved</stEvt:action></rdf:li>' +
          '</rdf:Seq></xmpMM:History>' +
          '<exif:Flash exif:Fired="False" exif:Mode="2"/>' +
          '<dc:source rdf:resource="http://example.com/"/>' +
          '<dc:rights rdf:parseType="Literal"><b>bold</b></dc:rights>' +
          '<dc:relation><rdf:Description><dc:title>nested</dc:title></rdf:Description></dc:relation>' +
          `<dc:subject><rdf:Bag>${li('kept')}<rdf:li><dc:x>struct</dc:x></rdf:li></rdf:Bag>` +
          '</dc:subject>' +
          '<dc:title xml:lang="en" rdf:ID="t">plain</dc:title>',
      ),
      expected: [
        { name: 'dc:subject', text: 'kept' },
        { name: 'dc:title', text: 'plain' },
      ],
    },
  ];

  it.each(forms)('reads $name', ({ xml, expected }) => {
    expect(readXmpProperties(xml)).toEqual(expected);
  });

  it('replaces the predefined entities and character references, and only those', () => {
    const raw =
      '&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#X43;&#x1F98A; &#0;&#xD800;&#xFFFE;&#x110000;' +
      '&#99999999999999999999999; &foo; &amp &#x; &#12a; &LT; & alone &#38;lt;';
    const decoded =
      `<>&"' AB&#X43;🦊 \ufffd\ufffd\ufffd\ufffd\ufffd` +
      ' &foo; &amp &#x; &#12a; &LT; & alone &lt;';
    // The same in an attribute and in text, where a quote needs no reference.
    const xml = packet(`<dc:title>${raw}</dc:title>`, ` dc:format="${raw}"`);
    expect(readXmpProperties(xml)).toEqual([
      { name: 'dc:format', text: decoded },
      { name: 'dc:title', text: decoded },
    ]);
  });

  it.each([
    [
      'entities that would expand to gigabytes',
      '<?xml version="1.0"?><!DOCTYPE x:xmpmeta [<!ENTITY a "aaaaaaaaaa">' +
        '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">' +
        '<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>' +
        packet('<dc:title>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</dc:title><dc:format>f</dc:format>'),
    ],
    ['an entity declared without a document type', packet('<dc:title>t</dc:title><!ENTITY a "b">')],
    [
      'an external entity, after the properties it would spoil',
      packet('<dc:title>before</dc:title>') + '<!DOCTYPE x SYSTEM "file:///etc/passwd">',
    ],
  ])('gives nothing for a packet with %s', (_name, xml) => {
    expect(readXmpProperties(xml)).toEqual([]);
  });

  it('gives the properties whole before damage, wherever a packet is cut', () => {
    const xml = packet(
      `<dc:description>${alt(li(MIDJOURNEY_TEXT, 'x-default'))}</dc:description>` +
        `<exif:UserComment><![CDATA[${WEB_UI_TEXT}]]></exif:UserComment>` +
        '<dc:subject><rdf:Bag><rdf:li>a &amp; b</rdf:li><rdf:li>c</rdf:li></rdf:Bag></dc:subject>',
      ' xmp:Rating="5"',
    );
    const whole = readXmpProperties(xml);
    expect(whole.map(({ name }) => name)).toEqual([
      'xmp:Rating',
      'dc:description',
      'exif:UserComment',
      'dc:subject',
    ]);
    for (let end = 0; end < xml.length; end++) {
      const read = readXmpProperties(xml.slice(0, end));
      expect(read).toEqual(whole.slice(0, read.length));
    }
  });

  it.each([
    ['an end tag that does not match', '<dc:title>a</dc:titl><dc:format>b</dc:format>'],
    ['a stray end tag', '</dc:title><dc:format>b</dc:format>'],
    ['an attribute without a value', '<dc:title lang>a</dc:title><dc:format>b</dc:format>'],
    ['an unknown declaration', '<!ELEMENT x ANY><dc:title>a</dc:title>'],
    ['an open comment', '<!-- <dc:title>a</dc:title>'],
    ['an open CDATA section', '<dc:title><![CDATA[a</dc:title>'],
    ['an attribute value left open', '<dc:title xml:lang="en>a</dc:title>'],
  ])('stops at %s', (_name, body) => {
    const xml = `<rdf:RDF ${RDF}><rdf:Description ${DC}><dc:rights>r</dc:rights>${body}`;
    expect(readXmpProperties(xml)).toEqual([{ name: 'dc:rights', text: 'r' }]);
  });

  it('reads past nesting 100,000 deep, and gives nothing for such nesting left open', () => {
    const depth = 100_000;
    const deep = '<a>'.repeat(depth) + 'x' + '</a>'.repeat(depth);
    expect(
      readXmpProperties(packet(`<dc:rights>${deep}</dc:rights><dc:title>after</dc:title>`)),
    ).toEqual([{ name: 'dc:title', text: 'after' }]);
    expect(readXmpProperties(`<rdf:RDF ${RDF}>` + '<rdf:Description><a>'.repeat(depth))).toEqual(
      [],
    );
  });

  it('reads at most its limit of properties, in order', () => {
    const attributes = Array.from({ length: XMP_PROPERTY_LIMIT + 5 }, (_, i) => ` dc:p${i}="${i}"`);
    const read = readXmpProperties(packet('<dc:title>late</dc:title>', attributes.join('')));
    expect(read).toHaveLength(XMP_PROPERTY_LIMIT);
    expect(read.at(-1)).toEqual({ name: `dc:p${XMP_PROPERTY_LIMIT - 1}`, text: '999' });
  });

  it('reads no further than its limit of characters', () => {
    const head = packet('<dc:title>first</dc:title>').split('</rdf:Description>')[0] as string;
    const filler = ' '.repeat(XMP_TEXT_LIMIT - head.length - '<dc:format>ok</dc:format>'.length);
    const fits = `${head}${filler}<dc:format>ok</dc:format>`;
    expect(fits).toHaveLength(XMP_TEXT_LIMIT);
    expect(readXmpProperties(`${fits}<dc:rights>over</dc:rights>`)).toEqual([
      { name: 'dc:title', text: 'first' },
      { name: 'dc:format', text: 'ok' },
    ]);
    // With a space before its '>', the end tag of the second property ends past the limit.
    expect(readXmpProperties(`${fits.slice(0, -1)} >`)).toEqual([
      { name: 'dc:title', text: 'first' },
    ]);
  });

  it.each([
    ['ampersands', packet(`<dc:title>${'&#'.repeat(2_000_000)}</dc:title>`), 1],
    ['open tags', '<'.repeat(4_000_000), 0],
    ['attributes', `<rdf:Description ${'a="" '.repeat(800_000)}`, 0],
    ['empty elements', packet(`<dc:rights>${'<a/>'.repeat(1_000_000)}</dc:rights>`), 0],
    ['comments', packet('<!---->'.repeat(550_000) + '<dc:title>t</dc:title>'), 1],
    [
      'random characters',
      (() => {
        const chars = '<>/="\'&;#x:ab \n![]-?';
        let seed = 7;
        let text = '';
        for (let i = 0; i < 4_000_000; i++) {
          seed = (seed * 1103515245 + 12345) >>> 0;
          text += chars[seed % chars.length];
        }
        return text;
      })(),
      0,
    ],
  ])('reads 4 MB of %s', (_name, xml, count) => {
    expect(readXmpProperties(xml)).toHaveLength(count);
  });
});
