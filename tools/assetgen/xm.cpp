// XM module writing.
#include "xm.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Serialises a module into a byte buffer in memory, then writes that buffer to disk in one go.
// xm_write lays down the header and order table, then passes the same buffer to write_pattern and
// write_instrument, so the order of the calls is the layout of the file. Numbers go out low byte
// first, whatever the host's byte order. The remaining functions help a caller prepare a module:
// an empty pattern, sample tuning and playing time.
struct Out {
    std::vector<uint8_t> b;
    void u8(int v) { b.push_back(uint8_t(v)); }
    void u16(int v)
    {
        u8(v & 255);
        u8((v >> 8) & 255);
    }
    void u32(uint32_t v)
    {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    }
    // Text padded with zeroes to a fixed field.
    void text(const std::string &s, size_t n)
    {
        // Longer text is cut at n bytes, with no closing zero.
        for (size_t i = 0; i < n; i++)
            u8(i < s.size() ? s[i] : 0);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

void write_pattern(Out &o, const XmPattern &p)
{
    // Cells are packed into their own buffer first because their byte count precedes them in the
    // file.
    Out data;
    for (int r = 0; r < p.rows; r++)
        for (int c = 0; c < p.channels; c++) {
            const XmCell &cell = p.at(r, c);
            // Packed form: a flag byte says which of the five fields follow.
            int flags = 0x80 | (cell.note ? 1 : 0) | (cell.instrument ? 2 : 0) | (cell.volume ? 4 : 0) |
                        (cell.effect ? 8 : 0) | (cell.param ? 16 : 0);
            // An empty cell takes the single byte 0x80; note 49 with instrument 1 gives 0x83, 49,
            // 1.
            data.u8(flags);
            if (cell.note)
                data.u8(cell.note);
            if (cell.instrument)
                data.u8(cell.instrument);
            if (cell.volume)
                data.u8(cell.volume);
            if (cell.effect)
                data.u8(cell.effect);
            if (cell.param)
                data.u8(cell.param);
        }
    o.u32(9); // pattern header length
    o.u8(0);  // packing type
    o.u16(p.rows);
    o.u16(int(data.b.size()));
    o.b.insert(o.b.end(), data.b.begin(), data.b.end());
}

void write_instrument(Out &o, const XmInstrument &in)
{
    // Counts the bytes from this field up to the sample header, so it must change with any field
    // in between.
    o.u32(263);
    o.text(in.name, 22);
    o.u8(0);
    o.u16(1);
    o.u32(40);   // sample header size
    o.zeros(96); // every note plays sample 0
    // The table has a fixed 12 slots, and unused ones are filled with zeros.
    for (int i = 0; i < 12; i++) {
        bool used = i < int(in.volume.points.size());
        o.u16(used ? in.volume.points[i].first : 0);
        o.u16(used ? in.volume.points[i].second : 0);
    }
    o.zeros(48); // no panning envelope
    int points = int(in.volume.points.size());
    o.u8(points);
    o.u8(0);
    o.u8(in.volume.sustain < 0 ? 0 : in.volume.sustain);
    o.u8(0);
    o.u8(0);
    o.u8(0);
    o.u8(0);
    o.u8(0);
    // Bit 0 turns the envelope on and bit 1 its sustain point; without points both stay off.
    o.u8(points ? (1 | (in.volume.sustain >= 0 ? 2 : 0)) : 0);
    o.u8(0);
    o.u8(in.vibrato_type);
    o.u8(in.vibrato_sweep);
    o.u8(in.vibrato_depth);
    o.u8(in.vibrato_rate);
    o.u16(in.fadeout);
    o.zeros(22);

    const XmSample &s = in.sample;
    bool loops = s.loop_length > 0;
    // Lengths and loop positions are stored in bytes, two for each 16-bit frame.
    o.u32(uint32_t(s.data.size() * 2));
    o.u32(uint32_t(s.loop_start * 2));
    o.u32(uint32_t(s.loop_length * 2));
    o.u8(s.volume);
    o.u8(s.finetune & 255);
    o.u8((loops ? 1 : 0) | 0x10); // forward loop, 16-bit
    o.u8(s.panning);
    o.u8(s.relative_note & 255);
    o.u8(0);
    o.text(in.name, 22);
    // Sample data is stored as differences between neighbours.
    int16_t prev = 0;
    for (int16_t v : s.data) {
        // The difference may wrap modulo 65536: from 30000 to -30000 it is stored as 5536, and
        // adding that back wraps to -30000.
        o.u16(uint16_t(v - prev));
        prev = v;
    }
}

} // namespace

XmPattern xm_pattern(int rows, int channels)
{
    XmPattern p;
    p.rows = rows;
    p.channels = channels;
    p.cells.assign(size_t(rows) * channels, XmCell());
    return p;
}

void xm_tune(XmSample &s, double rate)
{
    // 8363 Hz is the rate at which an untuned sample plays C-4. A rate of 44100 lies about 28.78
    // semitones above it, giving relative note 28 and finetune 100.
    double semis = 12 * std::log2(rate / 8363.0);
    int whole = int(std::floor(semis));
    int fine = int(std::lround((semis - whole) * 128));
    // Rounding can reach 128, one past the finetune range, so it carries into the next semitone.
    if (fine > 127) {
        whole++;
        fine -= 128;
    }
    s.relative_note = whole;
    s.finetune = fine;
}

double xm_seconds(const XmModule &m)
{
    double rows = 0;
    for (int p : m.order)
        rows += m.patterns[size_t(p)].rows;
    // A tick lasts 2.5 / bpm seconds, so 64 rows at speed 6 and tempo 125 take 7.68 seconds.
    return rows * m.speed * 2.5 / m.bpm;
}

bool xm_write(const XmModule &m, const std::string &path)
{
    Out o;
    o.text("Extended Module: ", 17);
    o.text(m.name, 20);
    o.u8(0x1A);
    o.text("assetgen", 20);
    o.u16(0x0104);
    // Header size counted from this field: 4 bytes, eight 16-bit numbers and the 256-byte order
    // table.
    o.u32(276);
    o.u16(int(m.order.size()));
    o.u16(m.restart);
    o.u16(m.channels);
    o.u16(int(m.patterns.size()));
    o.u16(int(m.instruments.size()));
    o.u16(1); // linear frequency table
    o.u16(m.speed);
    o.u16(m.bpm);
    for (int i = 0; i < 256; i++)
        o.u8(i < int(m.order.size()) ? m.order[size_t(i)] : 0);
    for (const XmPattern &p : m.patterns)
        write_pattern(o, p);
    for (const XmInstrument &in : m.instruments)
        write_instrument(o, in);

    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(o.b.data(), 1, o.b.size(), f) == o.b.size();
    // Closing flushes buffered bytes and can fail too; fclose stands first so that it runs even
    // after a short write.
    if (f)
        ok = (fclose(f) == 0) && ok;
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}
