// The user guide the help dialog shows: fourteen sections, each a list of blocks. Texts carry
// two inline marks, **bold** for the names of buttons and features and `code` for literal
// texts (file names, tags, share-code prefixes), so the guide reads as plain prose here.

import {
  BarChart3,
  Clock,
  FileText,
  FolderOpen,
  GitBranch,
  HardDrive,
  Keyboard,
  MousePointerClick,
  Palette,
  Pen,
  Pin,
  Share2,
  Sparkles,
  Tag,
  type LucideIcon,
} from 'lucide-react';

import { SEARCH_SYNTAX, SEARCH_SYNTAX_INTRO, SEARCH_SYNTAX_LEFT_OUT } from '../searchForms';

export type HelpBlock =
  /** The opening paragraph, a sub-heading, a boxed tip, or a closing aside. */
  | { kind: 'intro' | 'heading' | 'tip' | 'note'; text: string }
  /** A list entry, optionally opening with a bold lead-in. */
  | { kind: 'item'; lead?: string; text: string }
  /** A key cap and what the key does. */
  | { kind: 'key'; key: string; text: string };

export type HelpSectionId =
  | 'start'
  | 'prompts'
  | 'organize'
  | 'tags'
  | 'templates'
  | 'styles'
  | 'bulk'
  | 'variations'
  | 'pin'
  | 'history'
  | 'shortcuts'
  | 'sharing'
  | 'data'
  | 'stats';

export interface HelpSection {
  id: HelpSectionId;
  title: string;
  icon: LucideIcon;
  blocks: readonly HelpBlock[];
}

const intro = (text: string): HelpBlock => ({ kind: 'intro', text });
const heading = (text: string): HelpBlock => ({ kind: 'heading', text });
const item = (text: string): HelpBlock => ({ kind: 'item', text });
const lead = (leadIn: string, text: string): HelpBlock => ({ kind: 'item', lead: leadIn, text });
const tip = (text: string): HelpBlock => ({ kind: 'tip', text });
const key = (cap: string, text: string): HelpBlock => ({ kind: 'key', key: cap, text });
const note = (text: string): HelpBlock => ({ kind: 'note', text });

/** In the order of the dialog's list; the first is shown whenever the dialog opens. */
export const HELP_SECTIONS: readonly HelpSection[] = [
  {
    id: 'start',
    title: 'Getting Started',
    icon: Sparkles,
    blocks: [
      intro(
        'Lumicrate is a local desktop app for saving, organizing, and reusing your AI image-generation prompts. Everything lives on your machine — no account, no internet connection required.',
      ),
      tip(
        'Press **N** anywhere outside a text field, while no dialog is open, to open the new prompt editor at once.',
      ),
      heading('Quick start'),
      lead(
        'Add a prompt',
        'Click **New Prompt** in the sidebar or press **N**, fill in a title and the prompt text, then click **Add Prompt**.',
      ),
      lead(
        'Attach an image',
        'Drag a picture onto the upload zone, click the zone to browse, or paste a picture while the editor is open. PNG, JPG and other picture files up to 4 MB are accepted.',
      ),
      lead(
        'Organize',
        'Give the prompt a folder, comma-separated tags and a 1–5 star rating, then sort and filter by them.',
      ),
      lead(
        'Search',
        'The search bar matches title, prompt text, tags, notes and platform at once; terms such as `model:flux` or `rating:>=4` search one field (the **?** beside it, and **Tags & Filtering**, list them).',
      ),
      lead(
        'Copy',
        'The copy icon on a card puts the prompt text on the clipboard without opening the editor.',
      ),
    ],
  },
  {
    id: 'prompts',
    title: 'Managing Prompts',
    icon: Pen,
    blocks: [
      intro(
        'Each prompt keeps what it takes to reproduce a result: the prompt text, a negative prompt, the platform, tags, notes, a reference image and a quality rating.',
      ),
      heading('Editor fields'),
      lead('Title', 'A short name for the prompt.'),
      lead(
        'Platform',
        "Midjourney, DALL-E, Stable Diffusion and so on. Choosing a platform with a soft length limit gives the prompt's character counter that limit.",
      ),
      lead(
        'Prompt',
        "The full positive prompt, with a live character counter colored against the platform's limit: gray, amber above 70 %, red above 90 %. The limit only informs; nothing is cut.",
      ),
      lead('Negative Prompt', 'Optional, with a character count for reference.'),
      lead('Folder', 'One of your own folders, or none (**Uncategorized**).'),
      lead('Tags', 'Comma-separated keywords, used by the tag browser and by search.'),
      lead('Notes', 'Free text for model settings, seeds or anything else.'),
      lead(
        'Rating',
        '1–5 stars, set in the editor or on the card, and sortable in the grid. Clicking the current star again clears the rating.',
      ),
      heading('Card actions (without opening the editor)'),
      item('The copy icon copies the prompt text.'),
      item('The heart adds the prompt to **Favorites** or takes it out.'),
      item('The stars set the rating directly.'),
      item(
        'The **⋯ menu** offers **Edit**, **Duplicate**, **Create Variation**, **Pin to top** (or **Unpin**) and **Delete**.',
      ),
      tip('Sort by **Top Rated** to bring your best work to the top quickly.'),
    ],
  },
  {
    id: 'organize',
    title: 'Folders & Favorites',
    icon: FolderOpen,
    blocks: [
      intro(
        'Folders group prompts by theme, project, client or anything else. Two system folders always exist, **All Prompts** and **Favorites**; they can be neither deleted nor renamed.',
      ),
      heading('Creating and editing folders'),
      item("Click **Add folder** at the bottom of the sidebar's folder list."),
      item(
        'A folder has a name and a color, which shows as a tinted badge on every card in the folder.',
      ),
      item('The selected folder shows small edit and delete icons beside its name.'),
      item(
        "Deleting a folder doesn't delete its prompts: they become uncategorized and stay in **All Prompts**.",
      ),
      heading('Favorites'),
      item('The heart on a card adds the prompt to Favorites or takes it out.'),
      item('The **Favorites** folder shows every favorite from every folder.'),
      heading('Sorting'),
      item(
        'The sort choice in the toolbar switches between **Newest**, **Oldest**, **Top Rated** and **A → Z**.',
      ),
      item('Pinned prompts always come first, whatever the order (see **Pin to Top**).'),
    ],
  },
  {
    id: 'tags',
    title: 'Tags & Filtering',
    icon: Tag,
    blocks: [
      intro(
        'Tags are comma-separated keywords. The tag browser filters the library by one tag or by several at once.',
      ),
      heading('Adding tags'),
      item(
        'Enter tags in the **Tags** field, separated by commas, for example `watercolor, pastel, botanical`.',
      ),
      item(
        "As you type, the field offers the library's tags that begin with what you typed after the last comma, most used first. **↓** and **↑** move through them, **Enter** takes one, **Esc** closes the list; nothing is added unless you take it.",
      ),
      item(
        'Tags are case-sensitive. Use consistent casing (e.g. always lowercase) for best results.',
      ),
      heading('Managing tags'),
      item(
        '**Tags** under **Sidebar → Tools** lists every tag with the number of prompts that carry it, sorted by count or by name, with a field that filters the list.',
      ),
      lead(
        'Rename',
        'Renames the tag on every prompt. A new name that only changes the case (`cat` to `Cat`) is a rename. Renaming onto a tag that already exists merges the two, after a question that says how many prompts change; a prompt that carried both keeps the tag once.',
      ),
      lead('Delete', 'Removes the tag from every prompt, after a question.'),
      item(
        'A tag change is not an edit of the prompt: it adds no version to the history. An active tag filter follows a renamed tag.',
      ),
      heading('The tag browser'),
      item(
        'When any prompt has tags, a bar of tag chips shows below the toolbar. Each chip shows its tag and how many times the tag is used in the whole library, whatever folder, search or filter is shown.',
      ),
      item('Chips are sorted by frequency, most used first.'),
      item('Click a chip to filter the grid at once; click it again to turn it off.'),
      item('Several chips can be active together.'),
      heading('OR vs AND mode'),
      item('The default is **OR**: prompts carrying any of the selected tags are shown.'),
      item(
        'Once a tag is active an **OR** / **AND** toggle appears; **AND** shows only prompts that carry all the selected tags.',
      ),
      item(
        '**Clear N**, where N is the number of selected tags, deselects them all and returns to OR.',
      ),
      tip('AND mode suits narrow searches, such as `watercolor` plus `vintage` plus `floral`.'),
      heading('Searching by field'),
      item(SEARCH_SYNTAX_INTRO),
      ...SEARCH_SYNTAX.map(({ examples, meaning }) =>
        item(`${examples.map((example) => `\`${example}\``).join(', ')}: ${meaning}.`),
      ),
      item(SEARCH_SYNTAX_LEFT_OUT),
      tip(
        'The **?** beside the search box shows these forms while you type, for example `model:sdxl seed:1-1000000 rating:>=3 -blurry`.',
      ),
    ],
  },
  {
    id: 'templates',
    title: 'Templates',
    icon: FileText,
    blocks: [
      intro(
        'Templates are reusable prompt structures with fill-in-the-blank variables, for recurring patterns where only a few words change.',
      ),
      heading('Creating a template'),
      item('Open **Sidebar → Tools → Templates**.'),
      item('Click **New Template**, give it a name and write the text.'),
      item(
        'Wrap variable names in curly braces, as in `{subject}`, `{art_style}` or `{color_palette}`.',
      ),
      item('Detected variable names show as colored chips below the text while you type.'),
      heading('Using a template'),
      item('Click **Use** beside a template.'),
      item('The fill-in dialog asks for a value for each variable.'),
      item('A live preview shows the result.'),
      item('**Create Prompt** opens the editor pre-filled with it.'),
      tip(
        'An example template: `{subject} in {art_style} style, {color_palette} color palette, highly detailed, 4:5 ratio`',
      ),
    ],
  },
  {
    id: 'styles',
    title: 'Style Presets',
    icon: Palette,
    blocks: [
      intro(
        'Style presets are saved snippets of style text that can be appended to any prompt in one click while editing.',
      ),
      heading('Creating a style preset'),
      item('Open **Sidebar → Tools → Style Presets**.'),
      item('Click **New Style Preset**, give it a name and the style text.'),
      item('An optional note says what the preset suits.'),
      heading('Applying a style in the editor'),
      item(
        'Click **Apply Style**, the small button beside the **Prompt** label; it shows once you have at least one preset.',
      ),
      item(
        "The drop-down lists your presets; a click appends the preset's text to the prompt, after a comma.",
      ),
      item('Apply several presets one after another to layer styles.'),
      tip(
        'Keep style text concise and reusable, for example `intricate watercolor illustration, delicate linework, soft pastel tones, vintage botanical aesthetic`.',
      ),
    ],
  },
  {
    id: 'bulk',
    title: 'Bulk Actions',
    icon: MousePointerClick,
    blocks: [
      intro('Selection mode acts on many prompts at once, for reorganizing or a batch export.'),
      heading('Entering selection mode'),
      item(
        'The checklist icon (a list with check marks) in the toolbar (**Select prompts for CSV export**) enters selection mode, and an amber banner shows over the grid.',
      ),
      item(
        'Click a card to select it: its checkbox fills amber and the card gets an amber border.',
      ),
      item('Click it again to deselect it.'),
      heading('Available actions'),
      lead(
        'Move to folder',
        "Choose the destination in the banner's **Move to folder…** choice. All selected prompts move there and selection mode ends.",
      ),
      lead(
        'Add Tags… and Remove Tags…',
        "Add tags to every selected prompt, or remove them from every selected prompt. The field offers the library's tags as you type; several tags are separated by commas.",
      ),
      lead(
        'CSV export',
        "The toolbar's **Export N CSV** button exports the selected prompts that the current filters show. With nothing selected it reads **Export All CSV** and exports every prompt visible under the current filters.",
      ),
      item(
        'The CSV columns are `title, prompt, negative_prompt, tags, folder, platform, rating, notes`, a layout that bulk-upload tools accept. Video prompts add their settings as further columns, and a `type` column when images and videos are mixed.',
      ),
      item('**Esc** or **Cancel** leaves selection mode without acting.'),
      tip(
        'To export only certain folders or tags, set that filter first, enter selection mode and choose **Export All CSV**.',
      ),
    ],
  },
  {
    id: 'variations',
    title: 'Prompt Variations',
    icon: GitBranch,
    blocks: [
      intro(
        'Variations are linked versions of one concept kept together, for comparing wording, trying styles on one subject or tracking an iterative workflow.',
      ),
      heading('Creating a variation'),
      item('Open the **⋯ menu** and choose **Create Variation**.'),
      item(
        'The editor opens pre-filled from the source prompt, with **(Variation)** added to the title and no pictures; change what you like and save.',
      ),
      item('The source and the new prompt are then linked in one variation group.'),
      item('Variations of variations join the same group.'),
      heading('Browsing a variation group'),
      item(
        'Every card of a group shows a blue badge below its folder tag, such as **3 var.**: the number of prompts in the whole group.',
      ),
      item('Click the badge to narrow the grid to that group.'),
      item(
        'A blue banner at the top counts the prompts of the group that are shown, since the folder, search, tag and type filters still apply. **Show all** (or **Esc**) returns to the normal view.',
      ),
    ],
  },
  {
    id: 'pin',
    title: 'Pin to Top',
    icon: Pin,
    blocks: [
      intro(
        'A pinned prompt floats to the top of the grid in every view, whatever the sort order.',
      ),
      heading('Pinning and unpinning'),
      item(
        'Open the **⋯ menu** and choose **Pin to top**; for a pinned prompt it reads **Unpin**.',
      ),
      item("An amber pin icon marks the top-right corner of a pinned card's picture."),
      item(
        'Pinned prompts sort above all others under **Newest**, **Oldest**, **Top Rated** or **A → Z**.',
      ),
      item(
        'Several pinned prompts form their own group at the top, ordered among themselves by the active order.',
      ),
      tip(
        'Pin a handful of favorite prompts, such as your best one per platform, to keep them within reach.',
      ),
    ],
  },
  {
    id: 'history',
    title: 'Version History',
    icon: Clock,
    blocks: [
      intro(
        'Every time you save changes to an existing prompt, the version it replaces is kept. Up to 10 versions are kept per prompt — the oldest is dropped when the limit is reached.',
      ),
      heading('Viewing history'),
      item("The editor's header has a **History** button, for existing prompts only."),
      item(
        "It opens the version history, newest first: each earlier version's title, with the date and time a later save replaced it.",
      ),
      heading('Restoring a version'),
      item('**Restore** beside a version loads it into the editor.'),
      item(
        'The fields then hold the restored version, to be reviewed and kept with **Save Changes** or dropped with **Cancel**. The prompt keeps its favorite, pin and variation group as they are now.',
      ),
      item("A prompt's history is deleted with the prompt."),
      tip(
        "Restoring doesn't save by itself: the current version is safe until you click **Save Changes**.",
      ),
    ],
  },
  {
    id: 'shortcuts',
    title: 'Keyboard Shortcuts',
    icon: Keyboard,
    blocks: [
      intro(
        "Global shortcuts work anywhere while the focus isn't in a text field or drop-down and no dialog is open. **Esc** works everywhere, even while typing.",
      ),
      key('N', 'Open the new prompt editor'),
      key('/', 'Move focus to the search bar'),
      key(
        'Esc',
        'Close the top-most open layer; press again to close the next one. First the delete confirmation or the question before a tag change, then a dialog opened over another (template fill-in, version history, QR code, share code), then the dialog beneath it (editor, folder editor, templates, style presets, statistics, help, tags, add or remove tags), then the variation group view, then selection mode.',
      ),
      note(
        'N and / are suppressed while typing in any input or text area; an open drop-down menu takes Esc for itself first.',
      ),
    ],
  },
  {
    id: 'sharing',
    title: 'Sharing',
    icon: Share2,
    blocks: [
      intro(
        'Lumicrate has three ways to share prompts and one way to import them — all offline, no account required.',
      ),
      heading('Export Pack (.lumicrate)'),
      item('In selection mode, select prompts and click **Export Pack** in the amber banner.'),
      item(
        'This saves a `.lumicrate` file to your Downloads folder: a compact JSON bundle of the selected prompts without their pictures. The toast says **(images excluded)** when pictures were left out.',
      ),
      item(
        'The recipient imports it with **Import** in the sidebar footer, whose file picker accepts `.json`, `.quillbin` (legacy) and `.lumicrate`.',
      ),
      heading('Share Code (QB1:…)'),
      item(
        'Select up to 10 prompts and click **Share Code** in the selection banner; with more selected the button is grayed out and disabled.',
      ),
      item(
        'A compressed, URL-safe text beginning with `QB1:` is copied to the clipboard, ready to paste anywhere: Discord, e-mail, a note, a document.',
      ),
      item('If the clipboard is unavailable, a dialog opens so you can copy the code by hand.'),
      item(
        'Pictures are not included. A typical 500-character prompt compresses to about 400 characters, and 10 prompts fit in one message.',
      ),
      heading('QR Code'),
      item('Select exactly one prompt and click **QR Code** in the selection banner.'),
      item("A QR code image of that prompt's share code is made."),
      item('**Save PNG** downloads it; **Copy Share Code** is the alternative.'),
      item(
        'A prompt text over about 2,900 characters is too long for a QR code; the message points you to the share code instead.',
      ),
      heading('Import from Code'),
      item('Choose **Import from Code** under **Sidebar → Tools**.'),
      item('Paste a `QB1:` code and click **Import**.'),
      item(
        'Prompts whose ID is already in the library are skipped; the toast tells how many were imported and how many skipped.',
      ),
      tip(
        'Share codes are self-contained: they work across operating systems and versions, and need no internet connection to make or read.',
      ),
    ],
  },
  {
    id: 'data',
    title: 'Data & Backups',
    icon: HardDrive,
    blocks: [
      intro(
        'Your library is stored locally in an SQLite database kept by the desktop app, with pictures as local files. Nothing is sent to a server, and every export is a plain JSON file you can inspect, edit or import again.',
      ),
      item(
        'The app data lives in `~/.local/share/com.quillbin.desktop/`, or in `$XDG_DATA_HOME/com.quillbin.desktop/` when `XDG_DATA_HOME` is set.',
      ),
      item(
        'The database is `quillbin.sqlite`; the pictures are files in the `assets/` folder beside it.',
      ),
      item(
        'If a picture file goes missing from `assets/` (a disk error, a restore by hand, a sync tool), its prompt shows "No image" and the app says so at launch. Exports and backups leave that picture out and say how many were missing, and saving the prompt stores it without the picture. Put the file back before you save the prompt and it shows again at the next launch.',
      ),
      item(
        'On the first launch after an upgrade from the old `com.quillbin.app` identifier, the old database and pictures are copied into the new directory; the old directory is left in place.',
      ),
      heading('Manual export and import'),
      item(
        '**Export** in the sidebar footer saves a full JSON snapshot of the library to your Downloads folder, as `lumicrate-export-YYYY-MM-DD.json`.',
      ),
      item(
        "**Import** loads such a file, skipping prompts, folders, templates and style presets whose IDs already exist, so merging two libraries destroys nothing. A backup's sort preference is taken too.",
      ),
      item(
        'The export holds all prompts (pictures as Base64), the custom folders, templates, style presets, the sort preference and export metadata.',
      ),
      heading('Prompts from generated pictures'),
      item(
        'Drop PNG, JPEG or WebP files your generator wrote anywhere on the main window, or choose them with **Import Images…** beside **Import**: each file becomes a prompt with its picture, titled with the file name, in the active folder.',
      ),
      item(
        "The prompt, negative prompt, seed and model are read from the generation data inside the file: the \"parameters\" text of the common web UIs (in PNG text, EXIF or XMP), the graphs of node-based generators (in PNG text, in the EXIF of JPEG and WebP files, or only the editor's workflow), hosted services' pictures, JSON metadata of many front ends, the hosted anime generator's data (also when hidden in the picture's transparency), and Midjourney's description. The remaining settings go into the notes. A file without such data comes in as the picture alone.",
      ),
      item(
        'A node graph is read the way its author thinks of it: prompt, negative, seed and model come from the pass that makes the picture from noise; LoRAs and the settings of any refiner, hires or upscale pass are listed in the notes.',
      ),
      item(
        'Generation data that cannot be read is kept anyway: its raw text goes into the notes (at most 16 KB), under a line saying where in the file it was.',
      ),
      item(
        "In the prompt editor, pasting a web UI's whole parameters block into **Prompt**, or adding a picture that holds such data, brings up a bar with **Fill fields from these parameters**: it splits the block into the prompt, negative prompt, seed and model and adds the settings line to the notes. **Undo** on the same bar puts every field back.",
      ),
      item(
        "When a node-based generator's picture came in with the wrong text as its prompt, **Fields from graph…** beside **Prompt** in the editor lists the graph's texts, seeds and models to choose the prompt, negative prompt, seed and model from. **Apply** fills those fields, and the pictures of the same workflow you import later follow that choice; the toast counts them.",
      ),
      item(
        'Pictures over 4 MB are scaled down to fit. Files whose prompt text and seed match a prompt you already have are skipped, and the toast counts them and any file that could not be read.',
      ),
      item(
        'A prompt field holds at most 1 MiB, so longer generation data is cut there (and a text of more than 8 MiB inside a picture is read only that far); the toast counts the pictures whose data was cut.',
      ),
      heading('Daily auto-backup'),
      item(
        'At launch the app checks whether it made a backup in the last 24 hours; if not, it saves a backup JSON file to your Downloads folder.',
      ),
      item(
        'Backup files are named `lumicrate-backup-YYYY-MM-DD.json`. A file of the same name is never overwritten: the new one gets a number added.',
      ),
      item("The auto-backup runs only when the library isn't empty."),
      heading('Inspecting stored data'),
      item(
        'A development build configured with `-DLUMICRATE_DEVELOPER_TOOLS=ON` offers the web inspector: right-click in the window and choose **Inspect Element**.',
      ),
      item(
        'Its storage view may still list the browser store an earlier version used (IndexedDB database `quillbin`, store `kv`). That store is read only for the one-time import; the library itself lives in the SQLite database and the picture files.',
      ),
      tip(
        'Keep at least one recent backup in a separate location — a cloud drive or USB — in case your system storage is cleared or the app is uninstalled.',
      ),
    ],
  },
  {
    id: 'stats',
    title: 'Statistics',
    icon: BarChart3,
    blocks: [
      intro(
        'The statistics panel summarizes your library: how the collection has grown and which platforms and styles you use most.',
      ),
      heading('Opening the panel'),
      item('**Statistics** under **Sidebar → Tools** opens it; **Esc** closes it.'),
      heading("What's shown"),
      lead(
        'Quick stats',
        'Total prompts, favorites, the average star rating over rated prompts, and how many have an image.',
      ),
      lead(
        'Activity',
        '**This week** and **This month** count the prompts added in the last 7 and 30 days; **Pinned** counts the pinned ones.',
      ),
      lead(
        'By Platform',
        'A horizontal bar per platform; prompts without one count under **Unspecified**.',
      ),
      lead(
        'By Folder',
        "The same for your folders, each bar in the folder's color; prompts in no folder count under **Uncategorized**.",
      ),
      lead('Top Tags', 'The 12 most-used tags.'),
    ],
  },
];

/** A run of text as the guide writes it: plain, **bold** or `code`. */
export interface TextRun {
  mark: 'plain' | 'bold' | 'code';
  text: string;
}

/** Splits a guide text at its marks; a lone ** or ` stays as written. */
export function textRuns(text: string): TextRun[] {
  const runs: TextRun[] = [];
  for (const part of text.split(/(\*\*[^*]+\*\*|`[^`]+`)/)) {
    if (part === '') continue;
    if (part.startsWith('**') && part.endsWith('**') && part.length > 4) {
      runs.push({ mark: 'bold', text: part.slice(2, -2) });
    } else if (part.startsWith('`') && part.endsWith('`') && part.length > 2) {
      runs.push({ mark: 'code', text: part.slice(1, -1) });
    } else {
      runs.push({ mark: 'plain', text: part });
    }
  }
  return runs;
}
