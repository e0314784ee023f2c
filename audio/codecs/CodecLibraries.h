#pragma once
// The codec libraries (spandsp for G.726 and IMA ADPCM, Speex, bcg729 for
// G.729A, libopus for the SILK stand-in, FFTW for the transforms), loaded
// when a codec or a transform first needs one: an idle client, or one in a
// call on G.711 or iLBC, maps none of them. Each accessor gives the
// library's functions, or null when the library cannot be loaded or lacks
// one of them; the reason is traced when the library is first asked for,
// and the Init that needed it fails.
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
#include <fftw3.h>
#include <opus/opus.h>
#include <spandsp.h>
#include <speex/speex.h>

namespace VoiceEngine::CodecLibraries {

struct TSpandsp {
    decltype(&g726_init) g726Init;
    decltype(&g726_free) g726Free;
    decltype(&g726_decode) g726Decode;
    decltype(&g726_encode) g726Encode;
    decltype(&ima_adpcm_init) imaAdpcmInit;
    decltype(&ima_adpcm_free) imaAdpcmFree;
    decltype(&ima_adpcm_decode) imaAdpcmDecode;
    decltype(&ima_adpcm_encode) imaAdpcmEncode;
};

struct TSpeex {
    const SpeexMode* narrowMode;
    const SpeexMode* wideMode;
    decltype(&speex_decoder_init) decoderInit;
    decltype(&speex_decoder_destroy) decoderDestroy;
    decltype(&speex_decoder_ctl) decoderCtl;
    decltype(&speex_decode) decode;
    decltype(&speex_encoder_init) encoderInit;
    decltype(&speex_encoder_destroy) encoderDestroy;
    decltype(&speex_encoder_ctl) encoderCtl;
    decltype(&speex_encode) encode;
    decltype(&speex_bits_init) bitsInit;
    decltype(&speex_bits_destroy) bitsDestroy;
    decltype(&speex_bits_reset) bitsReset;
    decltype(&speex_bits_read_from) bitsReadFrom;
    decltype(&speex_bits_write) bitsWrite;
};

struct TBcg729 {
    decltype(&initBcg729DecoderChannel) decoderInit;
    decltype(&closeBcg729DecoderChannel) decoderClose;
    decltype(&bcg729Decoder) decode;
    decltype(&initBcg729EncoderChannel) encoderInit;
    decltype(&closeBcg729EncoderChannel) encoderClose;
    decltype(&bcg729Encoder) encode;
};

struct TOpus {
    decltype(&opus_decoder_create) decoderCreate;
    decltype(&opus_decoder_destroy) decoderDestroy;
    decltype(&opus_decode) decode;
    decltype(&opus_encoder_create) encoderCreate;
    decltype(&opus_encoder_destroy) encoderDestroy;
    decltype(&opus_encoder_ctl) encoderCtl;
    decltype(&opus_encode) encode;
};

struct TFftw {
    decltype(&fftwf_alloc_real) allocReal;
    decltype(&fftwf_alloc_complex) allocComplex;
    decltype(&fftwf_free) free;
    decltype(&fftwf_plan_dft_r2c_1d) planRealToComplex;
    decltype(&fftwf_plan_dft_1d) planComplex;
    decltype(&fftwf_execute) execute;
    decltype(&fftwf_destroy_plan) destroyPlan;
};

const TSpandsp* Spandsp();
const TSpeex* Speex();
const TBcg729* Bcg729();
const TOpus* Opus();
const TFftw* Fftw();

}  // namespace VoiceEngine::CodecLibraries
