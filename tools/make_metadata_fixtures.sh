#!/usr/bin/env bash
# Makes the Exif, XMP and PNG fixtures of the metadata tests with exiftool and ImageMagick.
# The expected values stand in tests/fixtures/metadata/README.md; they are the tag values
# written here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/tests/fixtures/metadata"
mkdir -p "$out"
cd "$out"
rm -f ./*.exif ./*.xmp ./*.png

# The same tags in both byte orders. IFD0 holds descriptive tags the import keeps and
# structure tags it drops; the Exif directory holds kept tags, the dropped pixel dimensions
# and an Interoperability directory; the GPS directory holds a latitude.
exif_tags=(
  -ImageDescription="Harbour at dawn" -Make=Quib -Model=Q1 -Software="Quib Shot 2"
  -ModifyDate="2024:05:06 07:08:09" -Artist="A. Person" -Copyright="(c) A. Person"
  -Orientation#=6 -XResolution=300 -YResolution=300 -ResolutionUnit=cm
  -ExposureTime=1/250 -ISO=200 -ExifImageWidth=640 -ExifImageHeight=480
  -RelatedSoundFile=SND00001.WAV -InteropIndex=R98
  -GPSLatitude=48.5 -GPSLatitudeRef=N
)
exiftool -q "${exif_tags[@]}" -ExifByteOrder=MM -o exif_be.exif
exiftool -q "${exif_tags[@]}" -ExifByteOrder=II -o exif_le.exif

# Orientations 2 to 8, even ones big-endian, odd ones little-endian.
for orientation in 2 3 4 5 6 7 8; do
  order=II
  if (( orientation % 2 == 0 )); then order=MM; fi
  exiftool -q -Orientation#=$orientation -ExifByteOrder=$order -o "orientation_$orientation.exif"
done

# An XMP packet with kept and dropped properties, and the same packet with a document type
# declaration, which the import refuses.
exiftool -q -XMP-dc:Creator="A. Person" -XMP-dc:Title="Harbour" -XMP-tiff:Orientation#=6 \
  -XMP-xmpMM:DocumentID=xmp.did:1234 -XMP-xmp:CreatorTool="Quib Shot 2" -o photo.xmp
sed 's/<x:xmpmeta/<!DOCTYPE x:xmpmeta>\n<x:xmpmeta/' photo.xmp > doctype.xmp

# A 2 × 2 PNG with an eXIf chunk (little-endian Exif) and an iTXt XMP packet.
convert -size 2x2 xc:'#336699' -define png:exclude-chunks=date,time PNG24:base.png
exiftool -q "${exif_tags[@]}" -ExifByteOrder=II -XMP-dc:Creator="A. Person" -o exif_xmp.png base.png
rm base.png
