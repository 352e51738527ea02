// The page's Shift-JIS: the table made from the Linux build's decoder, never
// the browser's own (which decodes the invalid and undefined sequences
// differently).

#include "text/sjis.h"

#include "text/sjis_table.h"

std::string DecodeSjis(const std::string& Bytes) {
    return DecodeSjisByTable(Bytes);
}
