#pragma once
#include <string_view>

namespace morvik::agents {

// Whether bytes the UI writes to a pane are the user's typing, as opposed to
// the terminal answering a query (colour and cursor reports, device
// attributes, focus changes) or reporting the mouse. Looks at the bytes once
// and allocates nothing.
bool is_user_input(std::string_view data);

}  // namespace morvik::agents
