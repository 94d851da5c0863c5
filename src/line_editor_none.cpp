// The build without a line editor: a terminal edits lines itself, as the
// kernel's canonical mode does (src/line_editor.h).

#include "line_editor.h"

namespace platform {

std::unique_ptr<LineEditor> OpenLineEditor(EditedTerminal&)
{
    return nullptr;
}

}  // namespace platform
