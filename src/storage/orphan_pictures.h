#pragma once

#include "storage/app_paths.h"
#include "storage/result.h"

namespace lumicrate::storage {

// An import killed part-way leaves pictures that nothing would ever read or remove: the page
// stores a batch's pictures before the list that names their prompts, and a kill can come
// between a file put in place and the commit of its row. Both sweeps below create nothing: a
// data directory without a library is left as it is.

// Removes the pictures and histories of prompt ids the prompts table does not hold: their rows,
// and the pictures' files once that has committed, in one transaction with the assets change
// set. Rows whose file is gone stay: the file may come back, and the page shows "No image" for
// them until their prompt is saved. Run before the page has the library: from then on the page
// may be between storing a batch's pictures and its list.
Result<> remove_orphan_pictures(const AppDataDirProvider& provider);

// Removes the files of the assets folder that no picture row names (its folders and what is in
// them stay). Safe at any moment: it looks under the write lock, under which every picture file
// is put in place together with its row, and a file goes only if no row names it once committed.
Result<> remove_unnamed_picture_files(const AppDataDirProvider& provider);

}  // namespace lumicrate::storage
