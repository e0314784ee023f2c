#include "audio/codecs/CodecLibraries.h"

#include "audio/codecs/AudioTrace.h"
#include "platform/files/SharedLibrary.h"

namespace VoiceEngine::CodecLibraries {

namespace {

using platform::files::CLibraryFunctions;

// Loads `library` and fills a table of its functions with `fill`; the
// table is kept until the process ends (codecs in any thread may use it).
// Null, traced, when the library cannot be loaded or lacks a function.
template <typename TTable, typename TFill>
const TTable* Load(const char* library, TFill fill) {
    const std::string what = std::string("The codec library ") + library;
    auto loaded = platform::files::LoadLibrary<TTable>(library, what.c_str(), fill);
    if (loaded.functions == nullptr) AudioTrace("CCodecManager - %s", loaded.error.c_str());
    return loaded.functions.release();
}

}  // namespace

const TSpandsp* Spandsp() {
    static const TSpandsp* const table = Load<TSpandsp>("libspandsp.so.2", [](CLibraryFunctions& f, TSpandsp& t) {
        f("g726_init", t.g726Init)("g726_free", t.g726Free)("g726_decode", t.g726Decode)("g726_encode", t.g726Encode)(
            "ima_adpcm_init", t.imaAdpcmInit)("ima_adpcm_free", t.imaAdpcmFree)("ima_adpcm_decode", t.imaAdpcmDecode)(
            "ima_adpcm_encode", t.imaAdpcmEncode);
    });
    return table;
}

const TSpeex* Speex() {
    static const TSpeex* const table = Load<TSpeex>("libspeex.so.1", [](CLibraryFunctions& f, TSpeex& t) {
        f("speex_nb_mode", t.narrowMode)("speex_wb_mode", t.wideMode)("speex_decoder_init", t.decoderInit)(
            "speex_decoder_destroy", t.decoderDestroy)("speex_decoder_ctl", t.decoderCtl)("speex_decode", t.decode)(
            "speex_encoder_init", t.encoderInit)("speex_encoder_destroy", t.encoderDestroy)(
            "speex_encoder_ctl", t.encoderCtl)("speex_encode", t.encode)("speex_bits_init", t.bitsInit)(
            "speex_bits_destroy", t.bitsDestroy)("speex_bits_reset", t.bitsReset)(
            "speex_bits_read_from", t.bitsReadFrom)("speex_bits_write", t.bitsWrite);
    });
    return table;
}

const TBcg729* Bcg729() {
    static const TBcg729* const table = Load<TBcg729>("libbcg729.so.0", [](CLibraryFunctions& f, TBcg729& t) {
        f("initBcg729DecoderChannel", t.decoderInit)("closeBcg729DecoderChannel", t.decoderClose)(
            "bcg729Decoder", t.decode)("initBcg729EncoderChannel", t.encoderInit)(
            "closeBcg729EncoderChannel", t.encoderClose)("bcg729Encoder", t.encode);
    });
    return table;
}

const TOpus* Opus() {
    static const TOpus* const table = Load<TOpus>("libopus.so.0", [](CLibraryFunctions& f, TOpus& t) {
        f("opus_decoder_create", t.decoderCreate)("opus_decoder_destroy", t.decoderDestroy)("opus_decode", t.decode)(
            "opus_encoder_create", t.encoderCreate)("opus_encoder_destroy", t.encoderDestroy)(
            "opus_encoder_ctl", t.encoderCtl)("opus_encode", t.encode);
    });
    return table;
}

const TFftw* Fftw() {
    static const TFftw* const table = Load<TFftw>("libfftw3f.so.3", [](CLibraryFunctions& f, TFftw& t) {
        f("fftwf_alloc_real", t.allocReal)("fftwf_alloc_complex", t.allocComplex)("fftwf_free", t.free)(
            "fftwf_plan_dft_r2c_1d", t.planRealToComplex)("fftwf_plan_dft_1d", t.planComplex)(
            "fftwf_execute", t.execute)("fftwf_destroy_plan", t.destroyPlan);
    });
    return table;
}

}  // namespace VoiceEngine::CodecLibraries
