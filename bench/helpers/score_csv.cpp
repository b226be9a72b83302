// The smallest program that prints STAKKA.DAT as the CSV of
// `skorpad --scores --format=csv` (for names of plain ASCII without commas
// or quotes, as the benchmark's are), written as C: the baseline of the
// listing's figure. Its argument is the file.
#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  unsigned char record[44];
  fputs("record,name,level,lines,score\r\n", stdout);
  for (int number = 1; fread(record, 1, sizeof record, in) == sizeof record; ++number) {
    const int length = record[0] <= 36 ? record[0] : 36;
    const unsigned lines = (unsigned)record[38] | ((unsigned)record[39] << 8);
    const uint32_t score = (uint32_t)record[40] | ((uint32_t)record[41] << 8) | ((uint32_t)record[42] << 16) |
                           ((uint32_t)record[43] << 24);
    printf("%d,%.*s,%u,%u,%d\r\n", number, length, (const char*)record + 1, record[37], lines, (int32_t)score);
  }
  fclose(in);
  return 0;
}
