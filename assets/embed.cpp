// Turns a file into C++ source so the program carries its pictures inside the
// binary: embed SYMBOL INPUT OUTPUT.cpp defines assets::SYMBOL (the bytes) and
// assets::SYMBOL_size.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed SYMBOL INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream input(argv[2], std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "embed: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "#include <cstddef>\nnamespace assets {\nextern const unsigned char %s[];\n", argv[1]);
  std::fprintf(out, "extern const std::size_t %s_size;\nalignas(16) const unsigned char %s[] = {", argv[1], argv[1]);
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
  }
  std::fprintf(out, "0};\nconst std::size_t %s_size = %zu;\n}  // namespace assets\n", argv[1], bytes.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
