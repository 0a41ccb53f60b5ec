There were 3 Peaks found from m/z=   350.00    to m/z=   700.00.
NEGATIVE ION MODE
Noise threshold: 1.500000        Peak threshold: 2.000000
Data Detected at (seconds): 0.250000
 Center of Mass for the Assigned Window is    618.7192

 Peak Location    Peak Height       Scaled Abundance      Resolving Power      Frequency

 400.007812          5.0156          200.6250000              0          118768.466716
 500.500000         15.6250          625.0000000              100100           94907.413090
 650.123457         93.7500         3750.0000000              100019           73048.439731
