There were 0 Peaks found from m/z=   300.00    to m/z=   900.00.
POSITIVE ION MODE
Noise threshold: 0.500000        Peak threshold: 1.000000

Center of Mass for the Assigned Window is     0.0000

  Peak Location    Peak Height      Scaled Abundance      Resolving Power     Frequency

