// Ogg Vorbis encoding.
#include "ogg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>

namespace
{

// libogg keeps a page's header and body in separate buffers, so it takes two writes; a short write
// of either gives false.
bool write_page(FILE *f, const ogg_page &og)
{
    return fwrite(og.header, 1, og.header_len, f) == size_t(og.header_len) &&
           fwrite(og.body, 1, og.body_len, f) == size_t(og.body_len);
}

} // namespace

bool ogg_write(const Sound &snd, const std::string &path, uint32_t serial, float quality)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    vorbis_info vi;
    vorbis_info_init(&vi);
    // One channel is requested here, which is why only buf[0] is filled further down.
    if (vorbis_encode_init_vbr(&vi, 1, snd.rate, quality) != 0) {
        vorbis_info_clear(&vi);
        fclose(f);
        fprintf(stderr, "assetgen: the Vorbis encoder refused its settings\n");
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(serial));

    bool ok = true;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    // The headers get pages of their own, as decoders expect.
    while (ogg_stream_flush(&os, &og))
        ok = ok && write_page(f, og);

    size_t pos = 0;
    bool eos = false;
    // Feeds at most 1024 samples a turn, then drains the encoder. 2500 samples go in as 1024, 1024
    // and 452; the next turn passes a length of zero, which tells libvorbis the input has ended.
    // The loop stops once the page flagged as end of stream comes out. After a failed write it
    // keeps encoding but writes no more.
    while (!eos) {
        size_t n = std::min<size_t>(1024, snd.s.size() - pos);
        if (n > 0) {
            float **buf = vorbis_analysis_buffer(&vd, int(n));
            std::copy(snd.s.begin() + pos, snd.s.begin() + pos + n, buf[0]);
            vorbis_analysis_wrote(&vd, int(n));
            pos += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    ok = ok && write_page(f, og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
    }
    // The block and DSP state refer to vi, so vi is cleared after them.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose stands first so that it runs even when ok is already false; its own failure means
    // buffered data was lost.
    ok = (fclose(f) == 0) && ok;
    if (!ok)
        fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}
