#!/usr/bin/env perl
# Generates the subtitle files the subtitle tests read, into OUTDIR:
#   - one two-cue SubRip file per row of tests/player/data/subtitle-encodings.tsv,
#     encoded by Perl's Encode module or, for the encodings it lacks, iconv
#     (or given byte by byte);
#   - ass_cp932.ass: SubStation Alpha in code page 932 whose dialogue text
#     has characters with "\", "{" and "}" as second byte next to override
#     blocks;
#   - srt_25000.srt: 25,000 UTF-8 cues, "Cue <n>" from n s to n s + 500 ms.
# Usage: scripts/make-subtitle-fixtures.pl OUTDIR
use strict;
use warnings;
use Encode ();
use File::Basename qw(dirname);
use File::Path qw(make_path);

@ARGV == 1 or die "usage: $0 OUTDIR\n";
my $out = $ARGV[0];
make_path($out);
my $table = dirname(__FILE__) . "/../tests/player/data/subtitle-encodings.tsv";

sub write_file {
  my ($name, $bytes) = @_;
  # Written under a temporary name, then renamed: no half-written fixture.
  open my $fh, '>:raw', "$out/$name.tmp" or die "$out/$name.tmp: $!";
  print $fh $bytes;
  close $fh or die "$out/$name.tmp: $!";
  rename "$out/$name.tmp", "$out/$name" or die "$out/$name: $!";
}

# Encodes Perl text (characters) with "perl:<encoding>" or "iconv:<encoding>";
# "hex:<bytes>" stands for the bytes of `$only` and leaves the rest ASCII.
sub encode_with {
  my ($maker, $text, $only) = @_;
  my ($tool, $encoding) = split /:/, $maker, 2;
  if ($tool eq 'hex') {
    my $bytes = Encode::encode('ascii', $text =~ s/\Q$only\E/\0/r, Encode::FB_CROAK);
    return $bytes =~ s/\0/pack('H*', $encoding)/er;
  }
  if ($tool eq 'perl') {
    my $copy = $text;
    return Encode::encode($encoding, $copy, Encode::FB_CROAK);
  }
  die "unknown maker $maker" unless $tool eq 'iconv';
  my $utf8 = Encode::encode('UTF-8', $text);
  my $pid = open(my $pipe, '-|') // die "fork: $!";
  if ($pid == 0) {
    open my $in, '|-', 'iconv', '-f', 'UTF-8', '-t', $encoding or die "iconv: $!";
    binmode $in;
    print $in $utf8;
    close $in or die "iconv -t $encoding failed\n";
    exit 0;
  }
  binmode $pipe;
  local $/;
  my $bytes = <$pipe>;
  close $pipe or die "iconv -t $encoding failed\n";
  return $bytes;
}

open my $rows, '<:encoding(UTF-8)', $table or die "$table: $!";
while (my $row = <$rows>) {
  chomp $row;
  next if $row =~ /^#/ || $row eq '';
  my ($file, $name, $maker, $mark, $text) = split /\t/, $row;
  my $srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\n$text\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nend\r\n";
  my $bytes = encode_with($maker, $srt, $text);
  $bytes = pack('H*', $mark) . $bytes unless $mark eq '-';
  write_file($file, $bytes);
}

my $ass = join "\r\n",
  "[Script Info]", "ScriptType: v4.00+", "", "[Events]",
  "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
  "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}\x{8868}{\\b1}\x{30DC}\x{30BF}\x{30F3}{\\b0}\x{30DE}\\N\x{8868}\x{793A}",
  "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,\x{30DC}{\\c&H00FF00&}\x{8868}", "";
write_file('ass_cp932.ass', encode_with('perl:cp932', $ass));

my $many = '';
for my $n (1 .. 25000) {
  my ($s, $e) = ($n, $n);
  $many .= sprintf("%d\r\n%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\r\nCue %d\r\n\r\n",
    $n, int($s / 3600), int($s / 60) % 60, $s % 60, int($e / 3600), int($e / 60) % 60, $e % 60, $n);
}
write_file('srt_25000.srt', $many);
