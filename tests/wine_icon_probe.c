/* Asks Windows's own icon loader, under Wine, which entry of an .ico file
   it takes for each size given: LookupIconIdFromDirectoryEx on the file's
   directory made a resource directory, and LoadImage of the file itself.
   Prints "SIZE ENTRY_WIDTH LOADED_WIDTH LOADED_HEIGHT" a line.
   Usage: wine_icon_probe.exe FILE SIZE... */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  FILE* file = fopen(argv[1], "rb");
  if (!file) return 3;
  static unsigned char ico[1 << 22];
  size_t size = fread(ico, 1, sizeof(ico), file);
  fclose(file);
  if (size < 6) return 4;
  unsigned count = ico[4] | ico[5] << 8;
  /* A resource directory: the file's, each entry's offset a 2-byte id. */
  static unsigned char directory[6 + 14 * 65536];
  memcpy(directory, ico, 6);
  for (unsigned i = 0; i < count; ++i) {
    memcpy(directory + 6 + 14 * i, ico + 6 + 16 * i, 12);
    directory[6 + 14 * i + 12] = (unsigned char)(i + 1);
    directory[6 + 14 * i + 13] = (unsigned char)((i + 1) >> 8);
  }
  for (int a = 2; a < argc; ++a) {
    int cx = atoi(argv[a]);
    int id = LookupIconIdFromDirectoryEx(directory, TRUE, cx, cx,
                                         LR_DEFAULTCOLOR);
    int entry_width = 0;
    if (id >= 1 && (unsigned)id <= count) {
      entry_width = ico[6 + 16 * (id - 1)];
      if (entry_width == 0) entry_width = 256;
    }
    HICON icon = (HICON)LoadImageA(NULL, argv[1], IMAGE_ICON, cx, cx,
                                   LR_LOADFROMFILE);
    int width = 0, height = 0;
    ICONINFO info;
    if (icon && GetIconInfo(icon, &info)) {
      BITMAP bitmap;
      if (GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask,
                     sizeof(bitmap), &bitmap)) {
        width = bitmap.bmWidth;
        height = bitmap.bmHeight;
      }
    }
    printf("%d %d %d %d\n", cx, entry_width, width, height);
  }
  return 0;
}
