There were 3 Peaks found from m/z=   300.00    to m/z=   900.00.
NEGATIVE ION MODE
Noise threshold: 0.500000        Peak threshold: 1.000000

Center of Mass for the Assigned Window is   514.2857

  Peak Location    Peak Height      Scaled Abundance      Resolving Power     Frequency

   800.0000         25.0000         1250.0000000              64000          125000.000000
   500.0000        100.0000         5000.0000000              0          200000.000000
   400.0000         50.0000         2500.0000000              100000          250000.000000
