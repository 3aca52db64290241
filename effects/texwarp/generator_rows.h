// The procedural generator's working memory: per-column tables of the two
// noise fields and the rows of field values it fills along. It is a part of
// the producer record (producer.h), so it lives exactly as long as the record
// that the producer thread works on; only generator.cpp reads its contents.
#pragma once

#include <vector>

// A run of columns that lie in the same lattice cell of a field, with the
// table bytes of its two corners (p[iy0], p[iy1]).
struct ColumnRun {
    unsigned int begin, end;  // columns begin..end-1
    int h0, h1;
};

// The per-column part of one field, computed once per texture.
struct ColumnField {
    std::vector<float> f0, f1, fade;  // per column: offsets from both corners, fade of f0
    std::vector<ColumnRun> runs;      // the columns by cell, in order
};

// Grows to the widest texture made so far, never shrinks.
struct GeneratorRows {
    ColumnField column_fields[2];           // colour field, ramp-choice field
    std::vector<float> row_fields[3];       // along the current row: both fields, the sweep
    std::vector<unsigned char> row_unsure;  // per texel of the row: sweep needs the library
};
