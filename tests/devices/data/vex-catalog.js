// Small VEX IQ hardware catalogue for the device tests.
window.vexCatalog = {
  "hardware": [
    {"id": "color", "title": "Датчик цвета (1-е пок.)", "generation": 1, "size": [25, 25]},
    {"id": "sonar", "title": "Сонар", "generation": 1, "size": [25, 50]},
    {"id": "optical", "title": "Оптический датчик", "generation": 2, "size": [25, 25]},
    {"id": "distance", "title": "Датчик дистанции", "generation": 2, "size": [25, 25]},
    {"id": "bumper", "title": "Бампер", "size": [25, 25]},
    {"id": "gyro", "size": [25, 25]},
    {"id": "numbered", "title": 5}
  ]
};
