# The soak's samples as four panels over time: CPU share, VmRSS, open descriptors and threads of
# the two gateways and the two simulators. Called by bench/soak/run with
#   gnuplot -e "samples='…/samples.tsv'; picture='…/soak.png'" bench/soak/curves.gp
# Columns of samples.tsv: minutes, then cpu%, rssKiB, fds, threads for gatewayA, gatewayB, simA,
# simB in that order, then the checks of both directions.
set terminal pngcairo size 1400,900 font "DejaVu Sans,10"
set output picture
set datafile separator "\t"
set key autotitle columnhead outside bottom horizontal
set xlabel "minutes"
set grid
set yrange [0:*]
set offsets 0, 0, graph 0.1, 0
set multiplot layout 2,2 title "Soak of a gateway pair"

names = "gateway-A gateway-B simulator-A simulator-B"
column_of(process, figure) = 2 + 4 * process + figure

set title "CPU, % of one core (per sample period)"
plot for [p=0:3] samples using 1:column_of(p, 0) with lines lw 2 title word(names, p + 1)

set title "VmRSS, MiB"
plot for [p=0:3] samples using 1:(column(column_of(p, 1)) / 1024.0) with lines lw 2 title word(names, p + 1)

set title "open file descriptors"
plot for [p=0:3] samples using 1:column_of(p, 2) with lines lw 2 title word(names, p + 1)

set title "threads"
plot for [p=0:3] samples using 1:column_of(p, 3) with lines lw 2 title word(names, p + 1)

unset multiplot
