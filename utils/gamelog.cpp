#include "utils/gamelog.h"

#include "platform/textfile.h"

using namespace platform::literals;

namespace Utils {

namespace {

// "Количество свободных клеток: 1; размер поля: 8*8", the end of the lines of a field.
Text FieldText(std::int32_t free_cells, std::int32_t width, std::int32_t height) {
  return "Количество свободных клеток: "_ansi + platform::IntToStr(free_cells) +
         "; размер поля: "_ansi + platform::IntToStr(width) + '*' + platform::IntToStr(height);
}

}  // namespace

void AppendLine(const Text& line, const Text& path) { platform::AppendLineToFile(path, line); }

void CreateEmptyFile(const Text& path) { platform::CreateFileIfMissing(path); }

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
