#!/usr/bin/env bash
# Writes the effect-file fuzzing corpus (fuzz/corpus/drfx) with make_fx:
#     bash tools/seeds/make_drfx_corpus.sh build/test/bin/make_fx
# One small file per node kind and property kind, nested groups, a texture
# bank, every texture kind, particles with every emitter field, animation and
# mesh nodes, and the sample effect.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
make_fx=${1:?usage: make_drfx_corpus.sh <make_fx>}
out=$root/fuzz/corpus/drfx
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

one() {  # one <name> <description>
  printf '%s\n' "$2" > "$tmp/$1.txt"
  "$make_fx" "$tmp/$1.txt" "$out/$1.fx"
}

one empty_root 'effect e
ROOT life=2 duration=1 {
}'
one billboard 'effect b
ROOT life=3 {
    BILL life=0 duration=2 colour=l:1/0/0,0/0/1 alpha=k:0@0;1@1 displacement=c:0.5 hdrmul=none hdradd=c:0.1 blend=1 texture=static:glow orient=3 width=c:4 height=l:1,2 shader=k:0@1
}'
one ring 'effect r
ROOT life=3 {
    RING life=2 duration=1 texture=erosion:glow:0@0;1@1 effect=Erosion.fxc angles=0.5/0.25/1 radius=0@5;1@10 halfwidth=0@1
}'
one trail 'effect t
ROOT life=3 {
    TAIL life=2 duration=1 texture=static:glow mapping=1 length=40 width=0@2 alphaalong=0@1;1@0 dispalong=0@0 colouralong=0@1/1/1;1@0/0/0 widthalong=0@1;1@0.5
}'
one transforms 'effect x
ROOT life=3 {
    TRAN life=2 duration=2 tx=0@0;1@10 ty=0@5 rz=0@0;1@3.14 rx=0@0.1 ry=0@0.2 sx=0@1 sy=0@2 sz=0@1 {
        TRN2 life=0 duration=1 tx=0@0;1@100 rot=0@1 {
            CIRC life=2 duration=5 radius=10 period=5 reverse=1 {
                BILL life=1 texture=static:glow
                BILL life=2 duration=0.5 texture=anim:spark:flash:2
            }
        }
    }
}'
one bank 'effect banked
bank
<TextureInfo><Bank name="banked-textures"/></TextureInfo>
endbank
ROOT life=0 duration=3 {
    BILL life=0 start=1 duration=1 texture=static:glow texture=erosion:glow:0@0 texture=anim::first:1
}'
one particles 'effect p
ROOT life=3 {
    PTCL life=1 duration=2 texture=static:glow shape=3 direction=3 radius=k:0@1;1@4 halfsize=1/2/3 cone=0.5 emit=0;0.25;0.5 speed=l:5,10 accel=0/-10/0 drag=2 minlife=0.5 maxlife=1 pcolour=c:1/0.5/0 align=1 stretch=2 minspin=-1 maxspin=1 minangle=0 maxangle=3 orient=2 width=c:4 height=c:4
    PTCL life=2 duration=1 shape=4 direction=0 surface=1 halfsize=5/5/5 emit=0
}'
one anim_mesh 'effect am
ROOT life=3 {
    ANIM life=2 duration=1 scalex=0@1;1@2 scaley=0@1 file=spark name=flash extra=more
    MESH life=0 duration=1 mesh=rock colour1=0xFF102030 colour2=0x80FFFFFF
}'
"$make_fx" "$root/tools/content/fx/sparkle.txt" "$out/sparkle.fx"
