#!/usr/bin/env perl
# Writes the byte-to-Unicode tables of the classic Mac text encodings that
# ICU has no converter for, from Perl's Encode module, into
# resources/encodings/<name>.map. Run once; the tables are checked in.
#
# Format: '#' starts a comment line. Every other line is a run of
# consecutive byte codes: the first code in hexadecimal (two digits for a
# single byte, four for a lead and a trail byte), then the Unicode text of
# each code in turn, as hexadecimal code points joined by '+' when one code
# stands for several characters. Codes with no character are left out.
use strict;
use warnings;
use Encode ();
use File::Basename qw(dirname);

my @names = qw(MacJapanese MacChineseTrad MacKorean MacArabic MacHebrew MacThai MacChineseSimp);
my $out = dirname(__FILE__) . "/../resources/encodings";

# Decodes $bytes completely or answers undef.
sub decode_all {
  my ($enc, $bytes) = @_;
  my $rest = $bytes;
  my $text = $enc->decode($rest, Encode::FB_QUIET);
  return (length($rest) == 0 && length($text) > 0) ? $text : undef;
}

sub cps { join '+', map { sprintf '%04X', ord } split //, shift }

for my $name (@names) {
  my $enc = Encode::find_encoding($name) or die "no encoding $name";
  my %map;    # code -> text
  # Bytes below 0x80 are ASCII in every table. Perl's Arabic and Hebrew
  # tables leave out the digits and punctuation (their direction-hinted
  # forms have no single code point) and the Japanese one reads 0x5C as the
  # yen sign; subtitle and override syntax needs them as ASCII, as the
  # Windows code pages read them.
  $map{$_} = chr($_) for 0 .. 127;
  for my $b (128 .. 255) {
    my $t = decode_all($enc, chr $b);
    if (defined $t) { $map{$b} = $t; next }
    for my $trail (0 .. 255) {
      my $t2 = decode_all($enc, chr($b) . chr($trail));
      $map{$b * 256 + $trail} = $t2 if defined $t2;
    }
  }
  open my $fh, '>', "$out/$name.map" or die "$out/$name.map: $!";
  print $fh "# $name: byte codes to Unicode, from Perl Encode $Encode::VERSION (scripts/make-mac-encoding-tables.pl)\n";
  my @codes = sort { $a <=> $b } keys %map;
  my ($line, $next) = ('', -1);
  for my $c (@codes) {
    my $wide = $c > 255;
    if ($c != $next || $line eq '' || length($line) > 100) {
      print $fh "$line\n" if $line ne '';
      $line = $wide ? sprintf('%04X', $c) : sprintf('%02X', $c);
    }
    $line .= ' ' . cps($map{$c});
    $next = $c + 1;
    $next = -1 if !$wide && $next > 255;  # single and double codes never share a run
  }
  print $fh "$line\n" if $line ne '';
  close $fh;
  printf "%s: %d codes\n", $name, scalar @codes;
}
