#pragma once
// The attachment rules every command shares: the record the UI receives, the
// size limit and copying several files at once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/anexos/area_de_transferencia.hpp"
#include "core/anexos/copia.hpp"
#include "core/anexos/pastas.hpp"
#include "core/base/erro.hpp"
#include "core/base/json.hpp"
#include "desktop/estado/app_state.hpp"

namespace morvik::anexos {

// One attached file as the UI receives it; `referencia` is the text it types
// for the agent, `apagavel` whether it offers to undo the attachment.
struct Anexo {
  std::string caminho;
  std::string nome;
  std::uint64_t bytes = 0;
  bool imagem = false;
  std::string referencia;
  bool apagavel = true;
};

// Where a command's copies go, and whether they are for a coding agent.
struct AttachmentTarget {
  PastaDeAnexos folder;
  bool agent_pane = false;
};

// An image stays once a pane's agent may have read it; everything else can be undone.
Anexo attachment_reference(const AnexoCopiado& copy, bool agent_pane);

// The limit in bytes: the whole number of MiB in the app-state key
// "anexo_max_mb" (blanks and a leading "+" allowed), else 50 MiB.
std::uint64_t attachment_max_bytes(estado::AppState& st);

// Copies every source into `folder`, or none: on the first failure the copies
// already made are deleted and that failure is answered.
Resultado<std::vector<Anexo>> copy_attachments_all_or_none(const PastaDeAnexos& folder,
                                                           const std::vector<std::string>& sources, bool agent_pane,
                                                           std::uint64_t limit);

// Attaches what the clipboard held into the folder `target` gives: files all
// or none, a picture as "print.png"; anything else, or no file, attaches
// nothing and asks for no target.
Resultado<std::vector<Anexo>> attach_clipboard_content(ClipboardContent content,
                                                       const std::function<Resultado<AttachmentTarget>()>& target,
                                                       std::uint64_t limit);

// The folder of the open project with that id; "projeto não está aberto" otherwise.
Resultado<std::filesystem::path> open_project_folder(estado::AppState& st, std::int64_t project);

}  // namespace morvik::anexos

template <>
struct morvik::json::Record<morvik::anexos::Anexo> {
  using T = morvik::anexos::Anexo;
  static constexpr std::string_view name = "Anexo";
  static constexpr auto fields = std::tuple{
      json::required("caminho", &T::caminho),       json::required("nome", &T::nome),
      json::required("bytes", &T::bytes),           json::required("imagem", &T::imagem),
      json::required("referencia", &T::referencia), json::required("apagavel", &T::apagavel),
  };
};
