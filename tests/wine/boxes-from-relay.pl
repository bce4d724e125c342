#!/usr/bin/perl
# Filters Wine's standard error for tests/wine/run: each traced MessageBoxW
# call becomes the line "caption: text" in UTF-8, as the native build writes
# it; the rest of Wine's debug output is dropped, and any other line (the
# program's own standard error, Wine's start-up failures) passes unchanged.
use strict;
use warnings;

binmode STDIN;
binmode STDOUT;
$| = 1;

# A wide-string argument as Wine's debug output prints it: L"..." with
# \n \r \t \" \\ and \XXXX (four hex digits) escapes, then "..." when cut off.
my $wide = qr/(?:[0-9a-f]+ )?(?:L"((?:[^"\\]|\\.)*)"(\.\.\.)?|\(null\)|#[0-9a-f]+)/;

# UTF-16 code units to UTF-8, with the native conversion's rules for units
# that form no character: U+DC80..U+DCFF alone give back a raw byte, other
# lone surrogates give U+FFFD.
sub utf8_of_units {
  my @units = @_;
  my $out = '';
  for (my $i = 0; $i < @units; ++$i) {
    my $u = $units[$i];
    if ($u >= 0xD800 && $u <= 0xDBFF && $i + 1 < @units
        && $units[$i + 1] >= 0xDC00 && $units[$i + 1] <= 0xDFFF) {
      $u = 0x10000 + (($u - 0xD800) << 10) + ($units[++$i] - 0xDC00);
    } elsif ($u >= 0xDC80 && $u <= 0xDCFF) {
      $out .= chr($u - 0xDC00);
      next;
    } elsif ($u >= 0xD800 && $u <= 0xDFFF) {
      $u = 0xFFFD;
    }
    my $char = chr($u);
    utf8::encode($char);
    $out .= $char;
  }
  return $out;
}

sub decode_wide {
  my ($escaped, $cut) = @_;
  return '' unless defined $escaped;
  my @units;
  while ($escaped =~ /\G(?:\\([0-9a-fA-F]{4})|\\(.)|(.))/gs) {
    if (defined $1) {
      push @units, hex $1;
    } elsif (defined $2) {
      my %named = (n => "\n", r => "\r", t => "\t");
      push @units, ord($named{$2} // $2);
    } else {
      push @units, ord $3;
    }
  }
  my $text = utf8_of_units(@units);
  # Wine's debug output keeps about 290 characters of a string; say so
  # rather than pass a shortened text off as the whole one.
  $text .= "[... cut off by Wine's relay trace]" if $cut;
  return $text;
}

while (my $line = <STDIN>) {
  if ($line =~ /^[0-9a-f]+:Call user32\.MessageBoxW\([0-9a-f]+,$wide,$wide,/) {
    my $text = decode_wide($1, $2);
    my $caption = decode_wide($3, $4);
    print "$caption: $text\n";
  } elsif ($line =~ /^[0-9a-f]+:(?:Call |Ret |Starting thread|trace:|fixme:|err:|warn:)/) {
    next;
  } else {
    print $line;
  }
}
