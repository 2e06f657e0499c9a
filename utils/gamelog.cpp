#include "utils/gamelog.h"

#include <optional>
#include <string>

#include "logstore/logstore.h"
#include "text/errors.h"
#include "widgets/outsidewait.h"
#include "winpaths/programfolder.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace Utils {

namespace {

// "Количество свободных клеток: 1; размер поля: 8*8", the end of the lines of a field.
Text FieldText(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  return "Количество свободных клеток: "_ansi + platform::IntToStr(free_cells) +
         "; размер поля: "_ansi + platform::IntToStr(width) + '*' + platform::IntToStr(height);
}

// The log store's options for the game: the windows stay alive while another game holds
// the log's lock (what they are asked meanwhile waits for the operation's end), and a
// per-user folder that is not the player's is refused.
logstore::Options StoreOptions() {
  logstore::Options options;
  options.while_waiting = [] { platform::OutsideWait::KeepWindowsAlive(); };
  options.refused_folder = [](const std::string& folder) {
    return platform::RefusedFolder(folder);
  };
  return options;
}

// The log store's status as the platform's file error that names the path.
void Check(logstore::Status status, const Text& path) {
  switch (status) {
    case logstore::Status::kDone:
      return;
    case logstore::Status::kCannotOpen:
      throw platform::EFOpenError("Cannot open file "_ansi + path);
    case logstore::Status::kCannotCreate:
      throw platform::EFCreateError("Cannot create file "_ansi + path);
  }
}

}  // namespace

void AppendLine(const Text& line, const Text& path) {
  const std::optional<std::string> host = platform::ToHostPath(path);
  if (!host) Check(logstore::Status::kCannotOpen, path);
  platform::OutsideWait wait;
  Check(logstore::AppendLine(*host, line.Bytes(), StoreOptions()), path);
}

void CreateEmptyFile(const Text& path) {
  const std::optional<std::string> host = platform::ToHostPath(path);
  if (!host) Check(logstore::Status::kCannotCreate, path);
  platform::OutsideWait wait;
  Check(logstore::CreateIfMissing(*host, StoreOptions()), path);
}

Text SignInLine(const Text& name) { return name + ": "_ansi + NowText(); }

Text NoNameLine() { return "ДАННЫЕ НЕ ВВЕДЕНЫ! - "_ansi + NowText(); }

Text NewGameLine(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  return "   Новая игра. "_ansi + FieldText(free_cells, width, height);
}

Text ParametersLine(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  return "   Изменение параметров: "_ansi + FieldText(free_cells, width, height);
}

Text ClosingLine() { return "   Закрытие окна: "_ansi + NowText(); }

}  // namespace Utils
