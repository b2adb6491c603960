#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan), outside the CMake build.
# Usage: fuzz/build.sh [out-dir]        (default: build/fuzz)
#        builds checked_reader_fuzz, serializer_fuzz, dds_fuzz, kernel_heap_fuzz, texture_bank_fuzz,
#        gzlib_file_fuzz, the image reader targets gimage_{dds,tga,png,jpeg}_fuzz,
#        vertex_buffers_fuzz, deformer_fuzz, movie_stream_fuzz, movie_load_fuzz, movie_image_tags_fuzz, property_region_fuzz
#        level_reader_fuzz, style_record_fuzz, shape_record_fuzz, font_tag_fuzz, ft_outline_fuzz, sound_tags_fuzz,
#        create_movie_fuzz, sprite_tags_fuzz, sound_stream_fuzz, anim_fuzz, drfx_fuzz, script_string_fuzz, number_text_fuzz, html_fuzz,
#        css_fuzz, action_function_fuzz, action_fuzz, button_tags_fuzz, url_escape_fuzz and localization_fuzz
# Run:   build/fuzz/checked_reader_fuzz -max_total_time=60 fuzz/corpus/checked_reader
#        build/fuzz/serializer_fuzz -max_total_time=60 fuzz/corpus/serializer
#        build/fuzz/dds_fuzz -max_total_time=60 fuzz/corpus/dds
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/fuzz}
mkdir -p "$out"

flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -ffp-contract=off -DTIXML_USE_STL -I"$root" -I/usr/include/minizip
       $(pkg-config --cflags freetype2))
# The stream core and what it needs from the foundation (log, hash, GUID, threads).
core=(foundation/binary_stream.cpp foundation/log.cpp foundation/hash.cpp foundation/guid.cpp foundation/threads.cpp)
libs=(-lphysfs -lpthread)

clang++ "${flags[@]}" "$root/fuzz/checked_reader_fuzz.cpp" "${core[@]/#/$root/}" "${libs[@]}" \
  -o "$out/checked_reader_fuzz"
# The serialiser's text dump writes through the file helpers.
clang++ "${flags[@]}" "$root/fuzz/serializer_fuzz.cpp" "${core[@]/#/$root/}" \
  "$root/foundation/serializer.cpp" "$root/foundation/file_util.cpp" \
  "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/serializer_fuzz"
# The DDS reader and the log it writes its refusals to.
clang++ "${flags[@]}" "$root/fuzz/dds_fuzz.cpp" "$root/graphics/dds_reader.cpp" "${core[@]/#/$root/}" \
  "${libs[@]}" -o "$out/dds_fuzz"
# The movie player's kernel needs itself, pthreads, zlib, libpng and libjpeg.
kernel=("$root"/movieplayer/kernel/*.cpp)
kernel_libs=(-lpthread -lz -lpng -ljpeg -lfreetype)  # FreeType: the fonts' outlines
clang++ "${flags[@]}" "$root/fuzz/kernel_heap_fuzz.cpp" "${kernel[@]}" "${kernel_libs[@]}" -o "$out/kernel_heap_fuzz"
for t in gzlib_file gimage_dds gimage_tga gimage_png gimage_jpeg; do
  clang++ "${flags[@]}" "$root/fuzz/${t}_fuzz.cpp" "${kernel[@]}" "${kernel_libs[@]}" -o "$out/${t}_fuzz"
done
# The movie stream reader sits on the renderer contract and the kernel.
# The loader writes its game log through the foundation's log.
clang++ "${flags[@]}" "$root/fuzz/movie_stream_fuzz.cpp" "$root"/movieplayer/loader/*.cpp "$root"/movieplayer/renderer/*.cpp \
  "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" -o "$out/movie_stream_fuzz"
# The filter-list readers over a tag and over a record in memory.
clang++ "${flags[@]}" "$root/fuzz/filter_list_fuzz.cpp" \
  "$root"/movieplayer/loader/{filter_list,stream,stream_context,log,zlib_support}.cpp "$root"/movieplayer/renderer/*.cpp \
  "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" -o "$out/filter_list_fuzz"
# Whole movies are bound: the binding, the fonts it binds and the shapes below them.
binding=("$root"/movieplayer/binding/*.cpp "$root"/movieplayer/fonts/*.cpp "$root"/movieplayer/shape/*.cpp
         "$root"/movieplayer/style/*.cpp "$root"/movieplayer/vector/*.cpp)
for t in movie_load movie_image_tags; do
  clang++ "${flags[@]}" "$root/fuzz/${t}_fuzz.cpp" "${binding[@]}" "$root"/movieplayer/loader/*.cpp \
    "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
    -o "$out/${t}_fuzz"
done
# Font tags sit on the fonts, the shapes and everything below them.
clang++ "${flags[@]}" "$root/fuzz/font_tag_fuzz.cpp" "$root"/movieplayer/fonts/*.cpp "$root"/movieplayer/shape/*.cpp \
  "$root"/movieplayer/style/*.cpp "$root"/movieplayer/vector/*.cpp "$root"/movieplayer/loader/*.cpp \
  "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
  -o "$out/font_tag_fuzz"
# FreeType outlines into packed shapes: the fonts' outline conversion and the path packer.
clang++ "${flags[@]}" "$root/fuzz/compacted_font_fuzz.cpp" "$root"/movieplayer/fonts/*.cpp "$root"/movieplayer/shape/*.cpp \
  "$root"/movieplayer/style/*.cpp "$root"/movieplayer/vector/*.cpp "$root"/movieplayer/loader/*.cpp \
  "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
  -o "$out/compacted_font_fuzz"
clang++ "${flags[@]}" "$root/fuzz/ft_outline_fuzz.cpp" "$root"/movieplayer/fonts/*.cpp "$root"/movieplayer/shape/*.cpp \
  "$root"/movieplayer/style/*.cpp "$root"/movieplayer/vector/*.cpp "$root"/movieplayer/loader/*.cpp \
  "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
  -o "$out/ft_outline_fuzz"
# Style records sit on the loader, the vector geometry and the style library.
clang++ "${flags[@]}" "$root/fuzz/style_record_fuzz.cpp" "$root"/movieplayer/style/*.cpp "$root"/movieplayer/vector/*.cpp \
  "$root"/movieplayer/loader/*.cpp "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" \
  "${kernel_libs[@]}" "${libs[@]}" -o "$out/style_record_fuzz"
# Shape records sit on the style library and everything below it.
clang++ "${flags[@]}" "$root/fuzz/shape_record_fuzz.cpp" "$root"/movieplayer/shape/*.cpp "$root"/movieplayer/style/*.cpp \
  "$root"/movieplayer/vector/*.cpp "$root"/movieplayer/loader/*.cpp "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" \
  "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" -o "$out/shape_record_fuzz"
# The tag loaders (action_tags_fuzz among them) sit on the shape library, the movie audio library (with the
# sound containers and the script objects) and everything below them.
movie_audio=("$root"/movieplayer/audio/*.cpp "$root"/movieplayer/script/*.cpp "$root"/movieplayer/sound/sound_data.cpp
             "$root"/movieplayer/sound/sound_info.cpp)
for t in movie_tags sound_tags create_movie sprite_tags button_tags action_tags; do
  clang++ "${flags[@]}" "$root/fuzz/${t}_fuzz.cpp" "$root"/movieplayer/tags/*.cpp "$root"/movieplayer/binding/*.cpp \
    "$root"/movieplayer/wordwrap/*.cpp \
    "$root"/movieplayer/fonts/*.cpp "$root"/movieplayer/shape/*.cpp \
    "$root"/movieplayer/style/*.cpp "$root"/movieplayer/vector/*.cpp "$root"/movieplayer/loader/*.cpp \
    "${movie_audio[@]}" "$root"/movieplayer/renderer/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" \
    "${libs[@]}" -o "$out/${t}_fuzz"
done
# The texture bank parser sits on the graphics library, which is built whole.
gfx=("$root"/graphics/*.cpp)
found=("$root"/foundation/*.cpp "$root"/foundation/lua/*.cpp "$root"/foundation/geometry/*.cpp)
clang++ "${flags[@]}" $(pkg-config --cflags sdl2 mojoshader lua5.1) \
  "$root/fuzz/texture_bank_fuzz.cpp" "${gfx[@]}" "${found[@]}" \
  $(pkg-config --libs sdl2 mojoshader lua5.1) "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/texture_bank_fuzz"
# The level vertex-buffer parser and the deformer records, on the same whole library.
for target in vertex_buffers deformer; do
  clang++ "${flags[@]}" $(pkg-config --cflags sdl2 mojoshader lua5.1) \
    "$root/fuzz/${target}_fuzz.cpp" "${gfx[@]}" "${found[@]}" \
    $(pkg-config --libs sdl2 mojoshader lua5.1) "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/${target}_fuzz"
done
# The sound layer's stream decoders (raw PCM and MP3) and its whole-file MP3 decoding.
clang++ "${flags[@]}" "$root/fuzz/sound_stream_fuzz.cpp" "$root/platform/sound/sound_stream.cpp" \
  "$root/platform/sound/sound_decode.cpp" "${core[@]/#/$root/}" "${libs[@]}" $(pkg-config --libs libmpg123 vorbisfile) \
  -o "$out/sound_stream_fuzz"
# A level's property-region sets, on the stream core.
clang++ "${flags[@]}" "$root/fuzz/property_region_fuzz.cpp" "$root/level/property_region.cpp" "${core[@]/#/$root/}" \
  "${libs[@]}" -o "$out/property_region_fuzz"
# The level file readers sit on the level, presentation and message libraries
# as well (and the effects and animations the replay packet holds); the replay packet's storage frees with sized deallocation.
level_srcs=("$root"/level/*.cpp "$root"/presentation/*.cpp
            "$root"/app/input/model/*.cpp "$root"/render/fx/*.cpp "$root"/render/animation/*.cpp)
clang++ "${flags[@]}" -fsized-deallocation $(pkg-config --cflags sdl2 mojoshader lua5.1) \
  "$root/fuzz/level_reader_fuzz.cpp" "${level_srcs[@]}" "${gfx[@]}" "${found[@]}" \
  $(pkg-config --libs sdl2 mojoshader lua5.1) "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/level_reader_fuzz"
# Animation files, loaded through the animation manager, on the graphics library.
clang++ "${flags[@]}" $(pkg-config --cflags sdl2 mojoshader lua5.1) \
  "$root/fuzz/anim_fuzz.cpp" "$root"/render/animation/*.cpp "${gfx[@]}" "${found[@]}" \
  $(pkg-config --libs sdl2 mojoshader lua5.1) "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/anim_fuzz"
# Effect files, loaded and drawn through the FX manager, on the animation and graphics libraries.
clang++ "${flags[@]}" $(pkg-config --cflags sdl2 mojoshader lua5.1) \
  "$root/fuzz/drfx_fuzz.cpp" "$root"/render/fx/*.cpp "$root"/render/animation/*.cpp "${gfx[@]}" "${found[@]}" \
  $(pkg-config --libs sdl2 mojoshader lua5.1) "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/drfx_fuzz"
# Script strings sit on the script library, the loader (its log) and what the loader needs.
clang++ "${flags[@]}" "$root/fuzz/script_string_fuzz.cpp" "$root"/movieplayer/script/*.cpp "$root"/movieplayer/loader/*.cpp \
  "$root"/movieplayer/renderer/*.cpp "$root"/movieplayer/vector/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
  -o "$out/script_string_fuzz"
# Action blocks and byte-code function calls on the script library, as for script strings.
clang++ "${flags[@]}" "$root/fuzz/action_function_fuzz.cpp" "$root"/movieplayer/script/*.cpp "$root"/movieplayer/loader/*.cpp \
  "$root"/movieplayer/wordwrap/*.cpp "$root"/movieplayer/renderer/*.cpp "$root"/movieplayer/vector/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
  -o "$out/action_function_fuzz"
# The interpreter on a clip: the script library with its characters and the display layer under them.
clang++ "${flags[@]}" "$root/fuzz/action_fuzz.cpp" "$root"/movieplayer/script/*.cpp "$root"/movieplayer/script/character/*.cpp \
  "$root"/movieplayer/display/*.cpp "$root"/movieplayer/loader/*.cpp \
  "$root"/movieplayer/wordwrap/*.cpp "$root"/movieplayer/renderer/*.cpp "$root"/movieplayer/vector/*.cpp "${kernel[@]}" "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" \
  -o "$out/action_fuzz"
# Number text needs only the script library's number routines and the kernel (its C-locale parser).
clang++ "${flags[@]}" "$root/fuzz/number_text_fuzz.cpp" "$root/movieplayer/script/as_number_util.cpp" "${kernel[@]}" \
  "${core[@]/#/$root/}" "${kernel_libs[@]}" "${libs[@]}" -o "$out/number_text_fuzz"
# The HTML and CSS readers of the text model sit on the kernel alone.
for t in html css; do
  clang++ "${flags[@]}" "$root/fuzz/${t}_fuzz.cpp" "$root"/movieplayer/textlayout/*.cpp "${kernel[@]}" \
    "${kernel_libs[@]}" -o "$out/${t}_fuzz"
done
# The URL escapes of the script globals need only the kernel's strings.
clang++ "${flags[@]}" "$root/fuzz/url_escape_fuzz.cpp" "$root/movieplayer/globals/url_escape.cpp" "${kernel[@]}" \
  "${kernel_libs[@]}" -o "$out/url_escape_fuzz"
# The localisation readers need only the XML library and the file helpers.
clang++ "${flags[@]}" "$root/fuzz/localization_fuzz.cpp" "$root/ui/localization.cpp" "${core[@]/#/$root/}" \
  "$root/foundation/file_util.cpp" "${libs[@]}" -ltinyxml -lminizip -lz -o "$out/localization_fuzz"
echo "fuzz targets in $out"
