// Test catalogue: a few VEX IQ devices with their generation and size.
window.vexCatalog = {"hardware": [
  {"id": "aivision", "title": "AI Vision", "generation": 2, "size": [40, 30]},
  {"id": "optical", "title": "Optical", "generation": 2, "size": [26.2, 26.2]},
  {"id": "sonar", "title": "Sonar", "generation": 1},
  {"id": "gyro", "title": "Gyro"}
]};
