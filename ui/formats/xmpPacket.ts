// Reads the text properties of an XMP packet: the RDF/XML that JPEG, WebP and PNG files carry
// and that some generators fill with their generation data (Midjourney its prompt in
// dc:description, others JSON or a web UI's text in exif:UserComment). The packet comes from a
// file from anywhere, so this is a small scanner of its own rather than an XML parser: it
// expands no entity a document could declare, never recurses on the nesting it reads, and does
// work linear in the characters it looks at, of which there are at most XMP_TEXT_LIMIT.
//
// A property is read in each of the forms RDF/XML writes it (as Adobe's XMP standard,
// ISO 16684-1, lays them out):
// - an attribute of rdf:Description: <rdf:Description dc:format="image/png">
// - an element with text: <xmp:CreatorTool>tool</xmp:CreatorTool>
// - an array: <dc:description><rdf:Alt><rdf:li xml:lang="x-default">text</rdf:li></rdf:Alt>
//   </dc:description>, of which a language alternative (rdf:Alt) gives its x-default item, or
//   else its first, and a bag or sequence (rdf:Bag, rdf:Seq) its items joined with ", ".
// Structures (nested fields, rdf:parseType="Resource", rdf:resource links) hold no
// generation data and are left out.
import { PICTURE_TEXT_LIMIT } from './textLimits';

/** A property by its qualified name (prefix:name, under its usual prefix when known). */
export interface XmpProperty {
  name: string;
  text: string;
}

/** The most characters of a packet looked at; what follows is ignored. */
export const XMP_TEXT_LIMIT = PICTURE_TEXT_LIMIT;

/** The most properties read from one packet; a real one has tens. */
export const XMP_PROPERTY_LIMIT = 1000;

const RDF_NAMESPACE = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#';
const XML_NAMESPACE = 'http://www.w3.org/XML/1998/namespace';

/**
 * The prefixes the common schemas are written with, by namespace. Writers may bind any prefix;
 * naming a property by its namespace's usual prefix lets a caller look for dc:description
 * whatever the file called it.
 */
const USUAL_PREFIXES: ReadonlyMap<string, string> = new Map([
  [RDF_NAMESPACE, 'rdf'],
  [XML_NAMESPACE, 'xml'],
  ['adobe:ns:meta/', 'x'],
  ['http://purl.org/dc/elements/1.1/', 'dc'],
  ['http://ns.adobe.com/xap/1.0/', 'xmp'],
  ['http://ns.adobe.com/xap/1.0/mm/', 'xmpMM'],
  ['http://ns.adobe.com/xap/1.0/rights/', 'xmpRights'],
  ['http://ns.adobe.com/exif/1.0/', 'exif'],
  ['http://ns.adobe.com/exif/1.0/aux/', 'aux'],
  ['http://cipa.jp/exif/1.0/', 'exifEX'],
  ['http://ns.adobe.com/tiff/1.0/', 'tiff'],
  ['http://ns.adobe.com/photoshop/1.0/', 'photoshop'],
  ['http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/', 'Iptc4xmpCore'],
  ['http://iptc.org/std/Iptc4xmpExt/2008-02-29/', 'Iptc4xmpExt'],
]);

const NO_ATTRIBUTES: string[] = [];

const ARRAY_KINDS = ['Alt', 'Bag', 'Seq'];

/** Whether the code point is a character an XML document may hold. */
function isXmlChar(code: number): boolean {
  return (
    code === 0x9 ||
    code === 0xa ||
    code === 0xd ||
    (code >= 0x20 && code <= 0xd7ff) ||
    (code >= 0xe000 && code <= 0xfffd) ||
    (code >= 0x10000 && code <= 0x10ffff)
  );
}

function digitValue(code: number, hex: boolean): number {
  if (code >= 0x30 && code <= 0x39) return code - 0x30;
  if (!hex) return -1;
  if (code >= 0x61 && code <= 0x66) return code - 0x61 + 10;
  if (code >= 0x41 && code <= 0x46) return code - 0x41 + 10;
  return -1;
}

function isNameLetter(code: number): boolean {
  return (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a);
}

/** The character of a predefined entity, by its name from `start` to `end`, or -1. */
function predefinedEntity(raw: string, start: number, end: number): number {
  switch (end - start) {
    case 2: {
      if (raw.charCodeAt(start + 1) !== 0x74 /* t */) return -1;
      const first = raw.charCodeAt(start);
      return first === 0x6c /* l */ ? 0x3c : first === 0x67 /* g */ ? 0x3e : -1;
    }
    case 3:
      return raw.startsWith('amp', start) ? 0x26 : -1;
    case 4:
      return raw.startsWith('quot', start) ? 0x22 : raw.startsWith('apos', start) ? 0x27 : -1;
    default:
      return -1;
  }
}

/**
 * The code point of the reference that starts at `amp` and the index of its ";", or undefined
 * when none starts there.
 */
function referenceAt(raw: string, amp: number): { code: number; end: number } | undefined {
  let at = amp + 1;
  if (raw.charCodeAt(at) === 0x23 /* # */) {
    const hex = raw.charCodeAt(at + 1) === 0x78; /* x */
    at += hex ? 2 : 1;
    const digitsFrom = at;
    let value = 0;
    for (let digit; (digit = digitValue(raw.charCodeAt(at), hex)) >= 0; at++) {
      // Held just past the largest code point, so that a long run of digits cannot overflow.
      value = Math.min(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (at === digitsFrom || raw.charCodeAt(at) !== 0x3b /* ; */) return undefined;
    return { code: isXmlChar(value) ? value : 0xfffd, end: at };
  }
  // The predefined names are at most four letters long.
  while (at - amp <= 5 && isNameLetter(raw.charCodeAt(at))) at++;
  const code = raw.charCodeAt(at) === 0x3b ? predefinedEntity(raw, amp + 1, at) : -1;
  return code < 0 ? undefined : { code, end: at };
}

const utf16 = new TextDecoder('utf-16le');

/**
 * The text with the five predefined entities and character references replaced. A reference to
 * a code point XML does not allow gives U+FFFD; any other entity, and a lone "&", stay as
 * written, since nothing a document declares is ever expanded.
 */
function decodeReferences(raw: string): string {
  if (!raw.includes('&')) return raw;
  // Copied unit by unit into one array as long as the text, which a reference never lengthens
  // ("&#1;" is four units, its character at most two): a string for each piece between
  // references, and their garbage, made 4 MB dense with references take a fifth of a second.
  const units = new Uint16Array(raw.length);
  let length = 0;
  for (let i = 0; i < raw.length; i++) {
    const unit = raw.charCodeAt(i);
    const reference = unit === 0x26 /* & */ ? referenceAt(raw, i) : undefined;
    if (reference === undefined) {
      units[length++] = unit;
    } else if (reference.code > 0xffff) {
      const offset = reference.code - 0x10000;
      units[length++] = 0xd800 + (offset >> 10);
      units[length++] = 0xdc00 + (offset & 0x3ff);
      i = reference.end;
    } else {
      units[length++] = reference.code;
      i = reference.end;
    }
  }
  // The packet was decoded from bytes, so it holds no lone surrogate for this decoder to replace.
  return utf16.decode(units.subarray(0, length));
}

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x9 || code === 0xa || code === 0xd;
}

/** Whether the character ends a name in a tag. */
function endsName(code: number): boolean {
  return (
    isSpace(code) ||
    code === 0x2f /* / */ ||
    code === 0x3e /* > */ ||
    code === 0x3d /* = */ ||
    code === 0x3c /* < */ ||
    code === 0x22 /* " */ ||
    code === 0x27 /* ' */ ||
    Number.isNaN(code)
  );
}

/** What an open element is to the reading. */
const enum Role {
  /** Outside any rdf:Description: the packet wrapper, rdf:RDF, or anything unknown. */
  Outer,
  Description,
  Property,
  /** The rdf:Alt, rdf:Bag or rdf:Seq that is a property's value. */
  Array,
  /** An rdf:li of a property's array. */
  Item,
  /** Inside a structure or anything else that is not read. */
  Ignored,
}

const ROLES = 6;

/**
 * Character data as read: each piece's references are replaced only once its element closes, so
 * that a value a packet cut short never finishes costs no decoding.
 */
interface Pieces {
  pieces: string[];
  /** For each piece, whether it is text with references (else a CDATA section's, as it is). */
  withReferences: boolean[];
}

interface OpenProperty extends Pieces {
  name: string;
  /** The array's kind (Alt, Bag or Seq), once one opened. */
  array: string | undefined;
  items: { text: string; isDefault: boolean }[];
  /** Holds a structure, a link or anything but text or one array: not read. */
  skipped: boolean;
}

interface OpenItem extends Pieces {
  isDefault: boolean;
  skipped: boolean;
}

/**
 * The text properties of the packet in document order: a Description's attributes before its
 * elements, an element property once its end tag is read. A packet with a document type
 * declaration gives none (it is where entities are declared, and XMP never has one). Damaged XML
 * gives the properties whole before the damage.
 */
export function readXmpProperties(xml: string): XmpProperty[] {
  const source = xml.length > XMP_TEXT_LIMIT ? xml.slice(0, XMP_TEXT_LIMIT) : xml;
  if (source.includes('<!DOCTYPE') || source.includes('<!ENTITY')) return [];
  return new PacketScanner(source).scan();
}

class PacketScanner {
  private readonly properties: XmpProperty[] = [];
  /**
   * The open elements, innermost last: their names as written, and for each its role and how
   * many prefixes it declared, as role + ROLES * count.
   */
  private readonly names: string[] = [];
  private readonly frames: number[] = [];
  /** The innermost open element's role. */
  private role = Role.Outer;
  /** The prefixes the open elements declared, innermost last. */
  private readonly declaredPrefixes: string[] = [];
  /** Each prefix's namespaces, the one in force last; '' is the default namespace. */
  private readonly namespaces = new Map<string, string[]>();
  private property: OpenProperty | undefined;
  private item: OpenItem | undefined;
  private at = 0;

  constructor(private readonly source: string) {}

  scan(): XmpProperty[] {
    const source = this.source;
    while (this.at < source.length && this.properties.length < XMP_PROPERTY_LIMIT) {
      const open = source.indexOf('<', this.at);
      const textEnd = open < 0 ? source.length : open;
      if (textEnd > this.at && this.readingText()) {
        this.addText(source.slice(this.at, textEnd), true);
      }
      if (open < 0) break;
      this.at = open;
      if (!this.markup()) break;
    }
    return this.properties;
  }

  /** Reads the markup at `at`; false where the XML is damaged and reading stops. */
  private markup(): boolean {
    const source = this.source;
    const next = source.charCodeAt(this.at + 1);
    if (next === 0x21 /* ! */) {
      if (source.startsWith('<!--', this.at)) return this.skipPast('-->', this.at + 4);
      if (source.startsWith('<![CDATA[', this.at)) {
        const end = source.indexOf(']]>', this.at + 9);
        if (end < 0) return false;
        this.addText(source.slice(this.at + 9, end), false);
        this.at = end + 3;
        return true;
      }
      // Any other declaration belongs in a document type declaration, which XMP never has.
      return false;
    }
    // Processing instructions: the <?xpacket?> wrapper, an XML declaration.
    if (next === 0x3f /* ? */) return this.skipPast('?>', this.at + 2);
    if (next === 0x2f /* / */) return this.endTag();
    return this.startTag();
  }

  private skipPast(end: string, from: number): boolean {
    const found = this.source.indexOf(end, from);
    if (found < 0) return false;
    this.at = found + end.length;
    return true;
  }

  /** The name that starts at `at`, moving past it; '' when there is none. */
  private name(): string {
    const source = this.source;
    const start = this.at;
    let at = start;
    while (!endsName(source.charCodeAt(at))) at++;
    this.at = at;
    return source.slice(start, at);
  }

  private skipSpace(): void {
    const source = this.source;
    let at = this.at;
    while (isSpace(source.charCodeAt(at))) at++;
    this.at = at;
  }

  private endTag(): boolean {
    this.at += 2;
    const name = this.name();
    this.skipSpace();
    if (this.source.charCodeAt(this.at) !== 0x3e) return false;
    this.at++;
    if (this.names.length === 0 || this.names[this.names.length - 1] !== name) return false;
    this.closeElement();
    return true;
  }

  private startTag(): boolean {
    const source = this.source;
    this.at++;
    const name = this.name();
    if (name === '') return false;
    // Most elements have no attributes; the lists are made for the first.
    let attributeNames = NO_ATTRIBUTES;
    let attributeValues = NO_ATTRIBUTES;
    let selfClosing = false;
    for (;;) {
      this.skipSpace();
      const code = source.charCodeAt(this.at);
      if (code === 0x3e) {
        this.at++;
        break;
      }
      if (code === 0x2f && source.charCodeAt(this.at + 1) === 0x3e) {
        this.at += 2;
        selfClosing = true;
        break;
      }
      const attribute = this.name();
      if (attribute === '') return false;
      this.skipSpace();
      if (source.charCodeAt(this.at) !== 0x3d) return false;
      this.at++;
      this.skipSpace();
      const quote = source[this.at];
      if (quote !== '"' && quote !== "'") return false;
      const end = source.indexOf(quote, this.at + 1);
      if (end < 0) return false;
      if (attributeNames === NO_ATTRIBUTES) {
        attributeNames = [];
        attributeValues = [];
      }
      attributeNames.push(attribute);
      attributeValues.push(source.slice(this.at + 1, end));
      this.at = end + 1;
    }
    this.openElement(name, attributeNames, attributeValues);
    if (selfClosing) this.closeElement();
    return true;
  }

  private openElement(name: string, attributeNames: string[], values: string[]): void {
    // The element's own declarations are in force for its name and attributes.
    let declared = 0;
    for (let i = 0; i < attributeNames.length; i++) {
      const attribute = attributeNames[i] as string;
      const prefix =
        attribute === 'xmlns' ? '' : attribute.startsWith('xmlns:') ? attribute.slice(6) : null;
      if (prefix === null) continue;
      let stack = this.namespaces.get(prefix);
      if (stack === undefined) this.namespaces.set(prefix, (stack = []));
      stack.push(decodeReferences(values[i] as string));
      this.declaredPrefixes.push(prefix);
      declared++;
    }

    const parent = this.role;
    let role: Role;
    switch (parent) {
      case Role.Outer:
        role = this.isRdf(name, 'Description') ? Role.Description : Role.Outer;
        break;
      case Role.Description:
        role = Role.Property;
        this.property = {
          name: this.propertyName(name, false),
          pieces: [],
          withReferences: [],
          array: undefined,
          items: [],
          skipped: this.holdsStructure(attributeNames),
        };
        break;
      case Role.Property: {
        const property = this.property as OpenProperty;
        const array =
          property.array === undefined && !property.skipped
            ? ARRAY_KINDS.find((kind) => this.isRdf(name, kind))
            : undefined;
        if (array !== undefined) {
          role = Role.Array;
          property.array = array;
        } else {
          role = Role.Ignored;
          property.skipped = true;
        }
        break;
      }
      case Role.Array:
        if (this.isRdf(name, 'li')) {
          role = Role.Item;
          const lang = attributeNames.indexOf('xml:lang');
          this.item = {
            pieces: [],
            withReferences: [],
            isDefault: lang >= 0 && (values[lang] as string).toLowerCase() === 'x-default',
            skipped: this.holdsStructure(attributeNames),
          };
        } else {
          role = Role.Ignored;
        }
        break;
      case Role.Item:
        (this.item as OpenItem).skipped = true;
        role = Role.Ignored;
        break;
      default:
        role = Role.Ignored;
    }
    this.names.push(name);
    this.frames.push(role + ROLES * declared);
    this.role = role;

    if (role === Role.Description) {
      for (let i = 0; i < attributeNames.length; i++) {
        const attribute = attributeNames[i] as string;
        if (this.properties.length >= XMP_PROPERTY_LIMIT) break;
        if (this.isMarkupAttribute(attribute)) continue;
        this.properties.push({
          name: this.propertyName(attribute, true),
          text: decodeReferences(values[i] as string),
        });
      }
    }
  }

  private closeElement(): void {
    const frame = this.frames.pop() ?? Role.Outer;
    const role: Role = frame % ROLES;
    const frames = this.frames.length;
    this.role = frames === 0 ? Role.Outer : (this.frames[frames - 1] as number) % ROLES;
    this.names.pop();
    for (let count = Math.floor(frame / ROLES); count > 0; count--) {
      this.namespaces.get(this.declaredPrefixes.pop() as string)?.pop();
    }
    if (role === Role.Item) {
      const item = this.item as OpenItem;
      this.item = undefined;
      if (!item.skipped) {
        this.property?.items.push({ text: textOf(item), isDefault: item.isDefault });
      }
    } else if (role === Role.Property) {
      const property = this.property as OpenProperty;
      this.property = undefined;
      const text = propertyText(property);
      if (text !== undefined) this.properties.push({ name: property.name, text });
    }
  }

  /** Whether character data here is part of a value being read. */
  private readingText(): boolean {
    return this.role === Role.Property || this.role === Role.Item;
  }

  /** Adds character data to the property or item being read, if any. */
  private addText(text: string, withReferences: boolean): void {
    if (!this.readingText()) return;
    const target = this.role === Role.Property ? this.property : this.item;
    target?.pieces.push(text);
    target?.withReferences.push(withReferences);
  }

  private resolve(qualified: string, attribute: boolean) {
    const colon = qualified.indexOf(':');
    const prefix = colon < 0 ? '' : qualified.slice(0, colon);
    const local = qualified.slice(colon + 1);
    // An attribute without a prefix is in no namespace; an element is in the default one.
    const namespace =
      prefix === 'xml'
        ? XML_NAMESPACE
        : attribute && colon < 0
          ? undefined
          : this.namespaces.get(prefix)?.at(-1);
    return { prefix, local, namespace };
  }

  /** Whether the element is rdf:`local`; an undeclared "rdf" prefix is taken at its word. */
  private isRdf(qualified: string, local: string): boolean {
    // The local name first, as most elements are not RDF's and resolving costs more.
    const colon = qualified.indexOf(':');
    if (qualified.length - colon - 1 !== local.length || !qualified.endsWith(local)) return false;
    const name = this.resolve(qualified, false);
    if (name.local !== local) return false;
    return name.namespace === undefined ? name.prefix === 'rdf' : name.namespace === RDF_NAMESPACE;
  }

  /** The name a property is given: under its namespace's usual prefix, else as written. */
  private propertyName(qualified: string, attribute: boolean): string {
    const name = this.resolve(qualified, attribute);
    const usual = name.namespace === undefined ? undefined : USUAL_PREFIXES.get(name.namespace);
    return usual === undefined ? qualified : `${usual}:${name.local}`;
  }

  /** Namespace declarations and RDF's or XML's own attributes: about the markup, not data. */
  private isMarkupAttribute(attribute: string): boolean {
    if (attribute === 'xmlns' || attribute.startsWith('xmlns:')) return true;
    const name = this.resolve(attribute, true);
    if (name.namespace === undefined) return name.prefix === 'rdf';
    return name.namespace === RDF_NAMESPACE || name.namespace === XML_NAMESPACE;
  }

  /**
   * Whether a property or item element's attributes make its value something other than text:
   * rdf:parseType (a structure or XML literal), rdf:resource (a link), or fields written as
   * attributes (a structure in short form). xml:lang and declarations leave it text.
   */
  private holdsStructure(attributeNames: string[]): boolean {
    return attributeNames.some((attribute) => {
      if (attribute === 'xml:lang' || attribute === 'xmlns' || attribute.startsWith('xmlns:')) {
        return false;
      }
      // rdf:ID and rdf:nodeID only name the statement or node.
      const name = this.resolve(attribute, true);
      const rdf =
        name.namespace === RDF_NAMESPACE || (name.namespace === undefined && name.prefix === 'rdf');
      return !(rdf && (name.local === 'ID' || name.local === 'nodeID'));
    });
  }
}

/** The text of the pieces, references replaced. */
function textOf({ pieces, withReferences }: Pieces): string {
  return pieces.map((piece, i) => (withReferences[i] ? decodeReferences(piece) : piece)).join('');
}

/** A finished property's text, or undefined when it holds no text to give. */
function propertyText(property: OpenProperty): string | undefined {
  if (property.skipped) return undefined;
  if (property.array === undefined) return textOf(property);
  const items = property.items;
  if (items.length === 0) return undefined;
  if (property.array === 'Alt') return (items.find((item) => item.isDefault) ?? items[0])?.text;
  return items.map((item) => item.text).join(', ');
}
