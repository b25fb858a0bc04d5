// The listing of icnsunpack -l, printed a row at a time in two passes.
#include "listing.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "icns_reader.h"
#include "icon_names.h"
#include "image_sniff.h"
#include "inspect.h"
#include "messages.h"

namespace {

constexpr size_t kColumns = 5;
using ListRow = std::string[kColumns];

// The row of element index, its file named by namer; false with errno set
// where its data can't be read.
bool MakeRow(const IcnsInput& input, size_t index, UnpackNamer* namer,
             ListRow* row) {
  const IcnsElement& element = input.framing.elements[index];
  std::string head;
  if (!ReadElementData(input.fd.get(), element, kSniffSize, &head)) {
    return false;
  }
  auto bytes = reinterpret_cast<const unsigned char*>(head.data());
  std::string skipped;
  std::string name =
      namer->Name(index, element.type, IsPng(bytes, head.size()), &skipped);
  (*row)[0] = std::to_string(element.offset);
  (*row)[1] = EscapeName(IconTypeBytes(element.type));
  (*row)[2] = std::to_string(element.data_length);
  (*row)[3] = DescribeData(element.type, bytes, head.size());
  (*row)[4] = !name.empty()     ? EscapeName(name)
              : skipped.empty() ? "(left out)"
                                : "(skipped: " + skipped + ")";
  return true;
}

// Prints the count cells of row in columns of widths: those numbers marks
// to the right, the others to the left, nothing after the last.
void PrintCells(const std::string* row, const size_t* widths, size_t count,
                const std::vector<bool>& numbers) {
  for (size_t c = 0; c < count; ++c) {
    size_t pad = widths[c] - DisplayWidth(row[c]);
    bool number = c < numbers.size() && numbers[c];
    if (number) std::printf("%*s", static_cast<int>(pad), "");
    std::fputs(row[c].c_str(), stdout);
    if (c + 1 == count) break;
    std::printf("%*s", static_cast<int>(number ? 2 : pad + 2), "");
  }
  std::putchar('\n');
}

// The columns of the listing that hold numbers: offsets and lengths.
const std::vector<bool> kNumberColumns = {true, false, true, false, false};

void PrintRow(const ListRow& row, const size_t (&widths)[kColumns]) {
  PrintCells(row, widths, kColumns, kNumberColumns);
}

}  // namespace

void PrintColumns(const std::vector<ColumnRow>& rows,
                  const std::vector<bool>& numbers) {
  std::vector<size_t> widths;
  for (const ColumnRow& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  for (const ColumnRow& row : rows) {
    PrintCells(row.data(), widths.data(), row.size(), numbers);
  }
}

std::string DescribeData(IconType type, const unsigned char* head,
                         size_t size) {
  uint32_t width, height;
  const IconTypeRow* row = FindIconTypeRow(type);
  const char* format = SniffFormat(head, size);
  ElementFormat kind = row != nullptr           ? FormatOf(*row, head, size)
                       : IsPng(head, size)      ? ElementFormat::kPng
                       : IsJpeg2000(head, size) ? ElementFormat::kJpeg2000
                                                : ElementFormat::kOther;
  switch (kind) {
    case ElementFormat::kPng:
      return PngSize(head, size, &width, &height)
                 ? "PNG " + SizeText(width, height)
                 : "PNG, damaged header";
    case ElementFormat::kJpeg2000:
      return "JPEG 2000";
    case ElementFormat::kStorage:
      return StorageName(row->storage);
    default:
      return format != nullptr ? format : "other";
  }
}

int ListIcnsFile(const char* path) {
  IcnsInput input;
  if (!OpenWellFramedIcnsInput(path, &input)) return kFailure;
  const std::vector<IcnsElement>& elements = input.framing.elements;
  std::vector<uint32_t> first_of_type = FirstOfEachType(elements);
  const ListRow kHeadings = {"offset", "type", "length", "data", "file"};
  size_t widths[kColumns];
  for (size_t c = 0; c < kColumns; ++c) widths[c] = DisplayWidth(kHeadings[c]);
  // Twice through the elements, the first time for the columns' widths,
  // rather than keep a row for each.
  for (int pass = 0; pass < 2; ++pass) {
    UnpackNamer namer(first_of_type);
    if (pass == 1) {
      std::printf("%s: %llu bytes, %zu elements\n", EscapeName(path).c_str(),
                  static_cast<unsigned long long>(input.framing.file_size),
                  elements.size());
      PrintRow(kHeadings, widths);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
      ListRow row;
      if (!MakeRow(input, i, &namer, &row)) {
        PrintSystemError(path);
        return kFailure;
      }
      if (pass == 1) {
        PrintRow(row, widths);
        continue;
      }
      for (size_t c = 0; c < kColumns; ++c) {
        widths[c] = std::max(widths[c], DisplayWidth(row[c]));
      }
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintSystemError("standard output");
    return kFailure;
  }
  if (!AdviseOnIcns(input.fd.get(), input.framing, path)) {
    PrintSystemError(path);
    return kFailure;
  }
  return 0;
}
