/*
 * Appends one event line to a file it opens and closes on each call, returning failures as error
 * results.
 */
#include "core/agents/agent_events.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace morvik::agents {

Resultado<void> append_agent_event(const std::filesystem::path& inbox, std::string_view pane, std::string_view event) {
  if (pane.find_first_of("\r\n") != std::string_view::npos || event.find_first_of("\r\n") != std::string_view::npos) {
    return falha("evento com quebra de linha recusado");
  }
  std::string line;
  line.reserve(pane.size() + event.size() + 2);
  line.append(pane).append(" ").append(event).append("\n");

  const int fd = open(inbox.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return falha(std::strerror(errno));
  ssize_t written;
  // EINTR here means nothing was written, so repeating cannot duplicate the line.
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  // Saved first because close may change errno.
  const int write_errno = errno;
  close(fd);
  if (written < 0) return falha(std::strerror(write_errno));
  // The rest is not sent in a second write, since another process's line could land in between.
  if (static_cast<std::size_t>(written) != line.size()) return falha("escrita parcial");
  return {};
}

}  // namespace morvik::agents
