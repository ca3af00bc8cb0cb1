#pragma once

#include <string_view>

// Names that are part of the stored format. Changing any of them breaks existing libraries:
// the data directory, the database file, the assets folder, the tables and the meta keys are
// read back by every later version (and were written by earlier installations).
namespace lumicrate::storage {

inline constexpr std::string_view kIdentifier = "com.quillbin.desktop";
// Earlier desktop installations kept their data under this identifier; it is taken over once.
inline constexpr std::string_view kOldIdentifier = "com.quillbin.app";

inline constexpr std::string_view kDatabaseFileName = "quillbin.sqlite";
// The pictures' folder, named "assets" since the first version.
inline constexpr std::string_view kPicturesDirName = "assets";
// Held by the running application (see InstanceLock); lumicrate-cmd looks for it too.
inline constexpr std::string_view kInstanceLockFileName = "lumicrate.lock";

// The record tables that code hands to the shared list readers and writers (the schema script
// below creates them, with the other tables).
inline constexpr std::string_view kPromptsTable = "prompts";
inline constexpr std::string_view kFoldersTable = "folders";
inline constexpr std::string_view kTemplatesTable = "templates";
inline constexpr std::string_view kStylePresetsTable = "style_presets";

inline constexpr std::string_view kMetaIndexeddbMigrated = "indexeddb_migrated";
inline constexpr std::string_view kMetaIdentifierMigratedFrom = "identifier_migrated_from";

// The preference under which the page stores the look chosen ("system", "light" or "dark"); the
// host reads it before its window shows.
inline constexpr std::string_view kThemePreferenceKey = "theme";

// Run on every open; each statement is idempotent.
inline constexpr const char* kSchemaScript =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS prompts (id TEXT PRIMARY KEY, json TEXT NOT NULL, "
    "updated_at TEXT);"
    "CREATE TABLE IF NOT EXISTS prompt_assets (prompt_id TEXT NOT NULL, kind TEXT NOT NULL, "
    "filename TEXT NOT NULL, mime_type TEXT NOT NULL, PRIMARY KEY(prompt_id, kind));"
    "CREATE TABLE IF NOT EXISTS folders (id TEXT PRIMARY KEY, json TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS templates (id TEXT PRIMARY KEY, json TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS style_presets (id TEXT PRIMARY KEY, json TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS prompt_history (prompt_id TEXT NOT NULL, saved_at TEXT NOT NULL, "
    "json TEXT NOT NULL, PRIMARY KEY(prompt_id, saved_at));"
    "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// Outside JSON (command arguments, stored rows) is refused beyond this depth, so that a deeply
// nested value cannot exhaust the stack of the JSON writer.
inline constexpr int kMaxJsonDepth = 512;

}  // namespace lumicrate::storage
