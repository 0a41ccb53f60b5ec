There were 3 Peaks found from m/z=   350.00    to m/z=   700.00.
NEGATIVE ION MODE
Noise threshold: 1.500000        Peak threshold: 2.000000
Data Detected at (seconds): 0.250000
 Center of Mass for the Assigned Window is    649.1623

 Peak Location    Peak Height       Scaled Abundance      Resolving Power      Frequency

  422.15346          5.0156       200.6250000              0          112534.284592
  524.27936         15.6250       625.0000000              104856           90599.536896
  682.12113         93.7500       3750.0000000              104942           69618.463516
