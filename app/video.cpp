#include "app/video.h"

#include <cmath>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "gamedata/log.h"

namespace kvr {

namespace {

// A picture with no usable time stamp follows the previous one by this much.
constexpr double kUnstampedStep = 0.04;
// Asking for a time at most this much before the last picture keeps it.
constexpr double kRewindSlack = 0.02;

bool is_regular(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool usable_size(std::int64_t w, std::int64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels;
}

bool usable_picture(const AVFrame* f) { return f->format >= 0 && usable_size(f->width, f->height); }

// Opens the demuxer of a regular file and reads its stream information.
AVFormatContext* open_input(const std::filesystem::path& path, bool need_info) {
    if (!is_regular(path)) return nullptr;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(fmt, nullptr) < 0 && need_info) avformat_close_input(&fmt);
    return fmt;
}

// A decoder context opened for one stream, or null.
AVCodecContext* open_decoder(const AVStream* stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(decoder);
    if (!ctx) return nullptr;
    if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, decoder, nullptr) < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

}  // namespace

struct Video::Impl {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    // The decoder's output lands here first, so that `frame` keeps the last
    // picture while the decoder is asked for the next one.
    AVFrame* next = nullptr;
    AVPacket* packet = nullptr;
    int video_stream = -1;
    int audio_stream = -1;
    double current = -1.0;
    // The time of the previous request; -1.0 before the first.
    double asked = -1.0;
    double time_base = 0.0;
    double start = 0.0;
    // The picture size when the movie was opened: every picture is given at
    // this size, also when the stream changes its size later on.
    int width = 0;
    int height = 0;
    bool eof = false;
    std::filesystem::path path;

    ~Impl() { close(); }

    void close() {
        sws_freeContext(sws);
        sws = nullptr;
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_frame_free(&next);
        av_packet_free(&packet);
        avformat_close_input(&fmt);
        eof = false;
        video_stream = -1;
        audio_stream = -1;
        current = -1.0;
        asked = -1.0;
        width = height = 0;
    }

    bool open(const std::filesystem::path& from) {
        close();
        path = from;
        fmt = open_input(path, true);
        if (!fmt) return false;
        video_stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        audio_stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio_stream < 0) audio_stream = -1;
        if (video_stream < 0) {
            video_stream = -1;
            return false;
        }
        const AVStream* stream = fmt->streams[video_stream];
        codec = open_decoder(stream);
        // A movie must say how large its pictures are: the player makes its
        // texture at that size before the first picture is decoded.
        if (!codec || !usable_size(codec->width, codec->height)) return false;
        width = codec->width;
        height = codec->height;
        frame = av_frame_alloc();
        next = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !next || !packet) return false;
        // A time base without a positive denominator cannot place pictures:
        // they are then spaced as pictures without time stamps.
        const AVRational tb = stream->time_base;
        time_base = tb.num > 0 && tb.den > 0 ? av_q2d(tb) : 0.0;
        start = stream->start_time != AV_NOPTS_VALUE && time_base > 0 ? stream->start_time * time_base : 0.0;
        return true;
    }

    // The playback time of the picture just received.
    double picture_time(const AVFrame* f) const {
        const std::int64_t stamp = f->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE || time_base <= 0) return current + kUnstampedStep;
        const double t = static_cast<double>(stamp) * time_base - start;
        return std::isfinite(t) ? t : current + kUnstampedStep;
    }

    // Decodes forward to the first picture at or after t; false when no
    // picture was decoded at all.
    bool decode_to(double t) {
        bool decoded = false;
        for (;;) {
            const int got = avcodec_receive_frame(codec, next);
            if (got == 0) {
                current = picture_time(next);
                // Pictures that cannot be converted are passed over as if
                // they were not there.
                if (!usable_picture(next)) {
                    av_frame_unref(next);
                    continue;
                }
                av_frame_unref(frame);
                av_frame_move_ref(frame, next);
                decoded = true;
                if (current < t) continue;
                return true;
            }
            if (got == AVERROR(EAGAIN) && !eof) {
                if (av_read_frame(fmt, packet) < 0) {
                    eof = true;
                    avcodec_send_packet(codec, nullptr);
                } else {
                    if (packet->stream_index == video_stream) avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                }
                continue;
            }
            return decoded;
        }
    }

    // Converts the picture to RGBA at the movie's first size, scaling a
    // picture of another size to it, so that a player's texture made at that
    // size takes every picture of the movie.
    bool convert(Image& out) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                   height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) return false;
        Image picture;
        picture.width = width;
        picture.height = height;
        picture.rgba.resize(static_cast<std::size_t>(width) * height * 4);
        std::uint8_t* planes[4] = {picture.rgba.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {width * 4, 0, 0, 0};
        // All input rows in one slice: the result is the number of rows written.
        if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) != height) return false;
        out = std::move(picture);
        return true;
    }

    bool frame_at(double t, Image& out) {
        if (!codec) return false;
        // The picture delivered is the first at or after the time asked
        // for, so during forward play it may lie up to a picture's interval
        // ahead of the next request: only a request earlier than the
        // previous one restarts the movie.
        const bool back = t < asked;
        asked = t;
        if (back && current > t + kRewindSlack) {
            if (!open(path)) {
                close();
                return false;
            }
            asked = t;
        }
        if (!(t > current)) return false;
        if (!decode_to(t)) return false;
        return convert(out);
    }

    std::vector<std::int16_t> audio_s16(int rate) const;
};

std::vector<std::int16_t> Video::Impl::audio_s16(int rate) const {
    std::vector<std::int16_t> samples;
    if (!codec || audio_stream < 0 || rate <= 0) return samples;
    AVFormatContext* in = open_input(path, false);
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* got = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    const auto cleanup = [&] {
        swr_free(&swr);
        avcodec_free_context(&dec);
        av_frame_free(&got);
        av_packet_free(&pkt);
        avformat_close_input(&in);
    };
    if (!in || !got || !pkt || audio_stream >= static_cast<int>(in->nb_streams) ||
        in->streams[audio_stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        cleanup();
        return samples;
    }
    dec = open_decoder(in->streams[audio_stream]);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (!dec || dec->ch_layout.nb_channels <= 0 || dec->sample_rate <= 0 ||
        swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, rate, &dec->ch_layout, dec->sample_fmt,
                            dec->sample_rate, 0, nullptr) < 0 ||
        !swr || swr_init(swr) < 0) {
        cleanup();
        return samples;
    }
    // The resampler is set up for the decoder's first format; a frame in
    // another format (a sound track that changes mid-stream) is left out
    // rather than read as something it is not.
    const int in_channels = dec->ch_layout.nb_channels;
    const int in_format = dec->sample_fmt;
    const int in_rate = dec->sample_rate;
    const auto take_frames = [&] {
        while (avcodec_receive_frame(dec, got) == 0) {
            if (got->nb_samples > 0 && got->ch_layout.nb_channels == in_channels && got->format == in_format &&
                got->sample_rate == in_rate) {
                const int n = swr_get_out_samples(swr, got->nb_samples);
                if (n > 0) {
                    const std::size_t old = samples.size();
                    samples.resize(old + 2 * static_cast<std::size_t>(n));
                    auto* to = reinterpret_cast<std::uint8_t*>(samples.data() + old);
                    const int done = swr_convert(swr, &to, n, const_cast<const std::uint8_t**>(got->extended_data),
                                                 got->nb_samples);
                    samples.resize(old + 2 * static_cast<std::size_t>(done > 0 ? done : 0));
                }
            }
            av_frame_unref(got);
        }
    };
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == audio_stream && avcodec_send_packet(dec, pkt) == 0) take_frames();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    take_frames();
    cleanup();
    return samples;
}

Video::Video() : impl_(std::make_unique<Impl>()) {}
Video::~Video() = default;

bool Video::open(const std::filesystem::path& path) {
    if (impl_->open(path)) return true;
    log_warn("video {}: cannot open/decode", path.string());
    impl_->close();
    return false;
}

void Video::close() { impl_->close(); }

bool Video::is_open() const { return impl_->codec != nullptr; }

int Video::width() const { return impl_->codec ? impl_->width : 0; }

int Video::height() const { return impl_->codec ? impl_->height : 0; }

double Video::duration() const {
    if (!impl_->fmt || impl_->fmt->duration <= 0) return 0.0;
    return static_cast<double>(impl_->fmt->duration) / 1000000.0;
}

bool Video::frame_at(double seconds, Image& out) { return impl_->frame_at(seconds, out); }

std::vector<std::int16_t> Video::audio_s16(int rate) { return impl_->audio_s16(rate); }

}  // namespace kvr
