// icnsunpack -l: a file's elements in columns, what each holds and the
// file unpacking gives it.
#ifndef ICNSPACK_LISTING_H_
#define ICNSPACK_LISTING_H_

#include <cstddef>
#include <string>
#include <vector>

#include "icon_table.h"

// Lists the elements of the ICNS file path on standard output, a line at a
// time; the exit status, having printed why where it isn't 0.
int ListIcnsFile(const char* path);

// One row of a table that PrintColumns prints.
using ColumnRow = std::vector<std::string>;

// Prints rows on standard output in columns as wide as their widest cell,
// two spaces apart; the columns numbers marks aligned right, the others
// left with nothing after the last.
void PrintColumns(const std::vector<ColumnRow>& rows,
                  const std::vector<bool>& numbers);

// What data is, as far as its first bytes (head, up to kSniffSize of them)
// tell: "PNG 16x16", "JPEG 2000", "8-bit mask", "1-bit icon and mask" and
// so on.
std::string DescribeData(IconType type, const unsigned char* head, size_t size);

#endif  // ICNSPACK_LISTING_H_
