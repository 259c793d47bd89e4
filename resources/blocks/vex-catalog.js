// VEX IQ hardware and command catalogue of the Kelvaris installation.
// The studio reads the one JSON object below (from its first opening brace to
// its last closing brace), so it must stay strict JSON and no brace may stand
// in these comments or after the object.
//   devices:    kind -> [C++ class, Python class, title, port kind, default port]
//   enums:      type -> [[C++ literal, title, Python literal], ...]
//   commands:   code templates, "@" the device name, "$n" the n-th parameter
//   hardware:   items for the smart ports; generation 1 or 2, absent for both
var KELVARIS_VEX_CATALOG = {
 "version": 1,
 "devices": {
  "motor": [
   "motor",
   "Motor",
   "Умный мотор",
   "smart",
   "1"
  ],
  "distance": [
   "distance",
   "Distance",
   "Датчик расстояния",
   "smart",
   "7"
  ],
  "sonar": [
   "sonar",
   "Sonar",
   "Ультразвуковой датчик",
   "smart",
   "7"
  ],
  "optical": [
   "optical",
   "Optical",
   "Оптический датчик",
   "smart",
   "3"
  ],
  "color": [
   "colorsensor",
   "ColorSensor",
   "Датчик цвета",
   "smart",
   "3"
  ],
  "bumper": [
   "bumper",
   "Bumper",
   "Датчик касания",
   "smart",
   "8"
  ],
  "touchled": [
   "touchled",
   "Touchled",
   "Сенсорный светодиод",
   "smart",
   "2"
  ],
  "gyro": [
   "gyro",
   "Gyro",
   "Гироскоп",
   "smart",
   "4"
  ],
  "vision": [
   "vision",
   "Vision",
   "Камера Vision",
   "smart",
   "5"
  ],
  "aivision": [
   "aivision",
   "AiVision",
   "Камера IQ AI Vision",
   "smart",
   "5"
  ],
  "pneumatic": [
   "pneumatic",
   "Pneumatic",
   "Пневматика",
   "smart",
   "6"
  ]
 },
 "enums": {
  "DirectionType": [
   [
    "forward",
    "вперёд",
    "vex.FORWARD"
   ],
   [
    "reverse",
    "назад",
    "vex.REVERSE"
   ]
  ],
  "TurnType": [
   [
    "right",
    "вправо",
    "vex.RIGHT"
   ],
   [
    "left",
    "влево",
    "vex.LEFT"
   ]
  ],
  "RotationUnits": [
   [
    "degrees",
    "градусы",
    "vex.DEGREES"
   ],
   [
    "turns",
    "обороты",
    "vex.TURNS"
   ]
  ],
  "VelocityUnits": [
   [
    "percent",
    "проценты",
    "vex.PERCENT"
   ],
   [
    "rpm",
    "об/мин",
    "vex.RPM"
   ]
  ],
  "PercentUnits": [
   [
    "percent",
    "проценты",
    "vex.PERCENT"
   ]
  ],
  "DistanceUnits": [
   [
    "mm",
    "мм",
    "vex.MM"
   ],
   [
    "inches",
    "дюймы",
    "vex.INCHES"
   ]
  ],
  "TimeUnits": [
   [
    "seconds",
    "секунды",
    "vex.SECONDS"
   ],
   [
    "msec",
    "миллисекунды",
    "vex.MSEC"
   ]
  ],
  "BrakeType": [
   [
    "brake",
    "тормоз",
    "vex.BRAKE"
   ],
   [
    "coast",
    "накат",
    "vex.COAST"
   ],
   [
    "hold",
    "удержание",
    "vex.HOLD"
   ]
  ],
  "Color": [
   [
    "red",
    "красный",
    "vex.Color.RED"
   ],
   [
    "green",
    "зелёный",
    "vex.Color.GREEN"
   ],
   [
    "blue",
    "синий",
    "vex.Color.BLUE"
   ],
   [
    "yellow",
    "жёлтый",
    "vex.Color.YELLOW"
   ],
   [
    "orange",
    "оранжевый",
    "vex.Color.ORANGE"
   ],
   [
    "purple",
    "фиолетовый",
    "vex.Color.PURPLE"
   ],
   [
    "white",
    "белый",
    "vex.Color.WHITE"
   ],
   [
    "black",
    "чёрный",
    "vex.Color.BLACK"
   ]
  ]
 },
 "categories": [
  {
   "id": "motion",
   "name": "Моторы"
  },
  {
   "id": "drivetrain",
   "name": "Привод"
  },
  {
   "id": "sensing",
   "name": "Датчики"
  },
  {
   "id": "looks",
   "name": "Экран и звук"
  },
  {
   "id": "control",
   "name": "Управление"
  },
  {
   "id": "controller",
   "name": "Пульт"
  }
 ],
 "commands": [
  {
   "id": "vex.motor.spin",
   "title": "Включить мотор",
   "category": "motion",
   "device": "motor",
   "cpp": "@.spin($0)",
   "python": "@.spin($0)",
   "args": [
    {
     "name": "direction",
     "type": "DirectionType",
     "default": "forward"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motor.spinFor",
   "title": "Повернуть мотор на угол",
   "category": "motion",
   "device": "motor",
   "cpp": "@.spinFor($0, $1, $2)",
   "python": "@.spin_for($0, $1, $2)",
   "args": [
    {
     "name": "direction",
     "type": "DirectionType",
     "default": "forward"
    },
    {
     "name": "angle",
     "type": "Number",
     "default": 90
    },
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motor.spinTo",
   "title": "Повернуть мотор в положение",
   "category": "motion",
   "device": "motor",
   "cpp": "@.spinToPosition($0, $1)",
   "python": "@.spin_to_position($0, $1)",
   "args": [
    {
     "name": "angle",
     "type": "Number",
     "default": 0
    },
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motor.stop",
   "title": "Остановить мотор",
   "category": "motion",
   "device": "motor",
   "cpp": "@.stop()",
   "python": "@.stop()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.motor.spinning",
   "title": "Мотор вращается?",
   "category": "motion",
   "device": "motor",
   "cpp": "@.isSpinning()",
   "python": "@.is_spinning()",
   "args": [],
   "basic": false
  },
  {
   "id": "vex.motor.setVelocity",
   "title": "Задать скорость мотора",
   "category": "motion",
   "device": "motor",
   "cpp": "@.setVelocity($0, $1)",
   "python": "@.set_velocity($0, $1)",
   "args": [
    {
     "name": "velocity",
     "type": "Number",
     "default": 50
    },
    {
     "name": "units",
     "type": "VelocityUnits",
     "default": "percent"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motor.setStopping",
   "title": "Режим остановки мотора",
   "category": "motion",
   "device": "motor",
   "cpp": "@.setStopping($0)",
   "python": "@.set_stopping($0)",
   "args": [
    {
     "name": "mode",
     "type": "BrakeType",
     "default": "brake"
    }
   ],
   "basic": false
  },
  {
   "id": "vex.motor.position",
   "title": "Положение мотора",
   "category": "motion",
   "device": "motor",
   "cpp": "@.position($0)",
   "python": "@.position($0)",
   "args": [
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motor.velocity",
   "title": "Скорость мотора",
   "category": "motion",
   "device": "motor",
   "cpp": "@.velocity($0)",
   "python": "@.velocity($0)",
   "args": [
    {
     "name": "units",
     "type": "VelocityUnits",
     "default": "percent"
    }
   ],
   "basic": false
  },
  {
   "id": "vex.motor.resetPosition",
   "title": "Обнулить положение мотора",
   "category": "motion",
   "device": "motor",
   "cpp": "@.resetPosition()",
   "python": "@.reset_position()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.motorGroup.spin",
   "title": "Включить группу моторов",
   "category": "motion",
   "device": "motorGroup",
   "cpp": "@.spin($0)",
   "python": "@.spin($0)",
   "args": [
    {
     "name": "direction",
     "type": "DirectionType",
     "default": "forward"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motorGroup.spinFor",
   "title": "Повернуть группу моторов на угол",
   "category": "motion",
   "device": "motorGroup",
   "cpp": "@.spinFor($0, $1, $2)",
   "python": "@.spin_for($0, $1, $2)",
   "args": [
    {
     "name": "direction",
     "type": "DirectionType",
     "default": "forward"
    },
    {
     "name": "angle",
     "type": "Number",
     "default": 90
    },
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.motorGroup.stop",
   "title": "Остановить группу моторов",
   "category": "motion",
   "device": "motorGroup",
   "cpp": "@.stop()",
   "python": "@.stop()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.pneumatic.extend1",
   "title": "Выдвинуть цилиндр 1",
   "category": "motion",
   "device": "pneumatic",
   "cpp": "@.extend(cylinder1)",
   "python": "@.extend(vex.CYLINDER1)",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.pneumatic.retract1",
   "title": "Втянуть цилиндр 1",
   "category": "motion",
   "device": "pneumatic",
   "cpp": "@.retract(cylinder1)",
   "python": "@.retract(vex.CYLINDER1)",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.pneumatic.extend2",
   "title": "Выдвинуть цилиндр 2",
   "category": "motion",
   "device": "pneumatic",
   "cpp": "@.extend(cylinder2)",
   "python": "@.extend(vex.CYLINDER2)",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.pneumatic.retract2",
   "title": "Втянуть цилиндр 2",
   "category": "motion",
   "device": "pneumatic",
   "cpp": "@.retract(cylinder2)",
   "python": "@.retract(vex.CYLINDER2)",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.pneumatic.pumpOn",
   "title": "Включить насос",
   "category": "motion",
   "device": "pneumatic",
   "cpp": "@.pumpOn()",
   "python": "@.pump_on()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.pneumatic.pumpOff",
   "title": "Выключить насос",
   "category": "motion",
   "device": "pneumatic",
   "cpp": "@.pumpOff()",
   "python": "@.pump_off()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.drive.drive",
   "title": "Ехать",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.drive($0)",
   "python": "@.drive($0)",
   "args": [
    {
     "name": "direction",
     "type": "DirectionType",
     "default": "forward"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.drive.driveFor",
   "title": "Проехать расстояние",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.driveFor($0, $1, $2)",
   "python": "@.drive_for($0, $1, $2)",
   "args": [
    {
     "name": "direction",
     "type": "DirectionType",
     "default": "forward"
    },
    {
     "name": "distance",
     "type": "Number",
     "default": 200
    },
    {
     "name": "units",
     "type": "DistanceUnits",
     "default": "mm"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.drive.turn",
   "title": "Поворачивать",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.turn($0)",
   "python": "@.turn($0)",
   "args": [
    {
     "name": "direction",
     "type": "TurnType",
     "default": "right"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.drive.turnFor",
   "title": "Повернуть на угол",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.turnFor($0, $1, $2)",
   "python": "@.turn_for($0, $1, $2)",
   "args": [
    {
     "name": "direction",
     "type": "TurnType",
     "default": "right"
    },
    {
     "name": "angle",
     "type": "Number",
     "default": 90
    },
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.drive.stop",
   "title": "Остановиться",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.stop()",
   "python": "@.stop()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.drive.setDriveSpeed",
   "title": "Задать скорость езды",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.setDriveVelocity($0, $1)",
   "python": "@.set_drive_velocity($0, $1)",
   "args": [
    {
     "name": "velocity",
     "type": "Number",
     "default": 50
    },
    {
     "name": "units",
     "type": "VelocityUnits",
     "default": "percent"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.drive.setTurnSpeed",
   "title": "Задать скорость поворота",
   "category": "drivetrain",
   "device": "drive",
   "cpp": "@.setTurnVelocity($0, $1)",
   "python": "@.set_turn_velocity($0, $1)",
   "args": [
    {
     "name": "velocity",
     "type": "Number",
     "default": 50
    },
    {
     "name": "units",
     "type": "VelocityUnits",
     "default": "percent"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.smartdrive.turnToHeading",
   "title": "Повернуть до курса",
   "category": "drivetrain",
   "device": "smartdrive",
   "cpp": "@.turnToHeading($0, $1)",
   "python": "@.turn_to_heading($0, $1)",
   "generation": 2,
   "args": [
    {
     "name": "heading",
     "type": "Number",
     "default": 90
    },
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.smartdrive.heading",
   "title": "Курс привода",
   "category": "drivetrain",
   "device": "smartdrive",
   "cpp": "@.heading($0)",
   "python": "@.heading($0)",
   "generation": 2,
   "args": [
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": false
  },
  {
   "id": "vex.distance.distance",
   "title": "Расстояние до объекта",
   "category": "sensing",
   "device": "distance",
   "cpp": "@.objectDistance($0)",
   "python": "@.object_distance($0)",
   "generation": 2,
   "args": [
    {
     "name": "units",
     "type": "DistanceUnits",
     "default": "mm"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.distance.detected",
   "title": "Объект обнаружен?",
   "category": "sensing",
   "device": "distance",
   "cpp": "@.isObjectDetected()",
   "python": "@.is_object_detected()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.sonar.distance",
   "title": "Расстояние до объекта",
   "category": "sensing",
   "device": "sonar",
   "cpp": "@.distance($0)",
   "python": "@.distance($0)",
   "generation": 1,
   "args": [
    {
     "name": "units",
     "type": "DistanceUnits",
     "default": "mm"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.sonar.detected",
   "title": "Объект обнаружен?",
   "category": "sensing",
   "device": "sonar",
   "cpp": "@.foundObject()",
   "python": "@.found_object()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.optical.brightness",
   "title": "Яркость",
   "category": "sensing",
   "device": "optical",
   "cpp": "@.brightness()",
   "python": "@.brightness()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.optical.hue",
   "title": "Оттенок",
   "category": "sensing",
   "device": "optical",
   "cpp": "@.hue()",
   "python": "@.hue()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.optical.color",
   "title": "Цвет",
   "category": "sensing",
   "device": "optical",
   "cpp": "@.color()",
   "python": "@.color()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.optical.detected",
   "title": "Объект рядом?",
   "category": "sensing",
   "device": "optical",
   "cpp": "@.isNearObject()",
   "python": "@.is_near_object()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.optical.power",
   "title": "Яркость подсветки",
   "category": "sensing",
   "device": "optical",
   "cpp": "@.setLightPower($0, $1)",
   "python": "@.set_light_power($0, $1)",
   "generation": 2,
   "args": [
    {
     "name": "brightness",
     "type": "Number",
     "default": 50
    },
    {
     "name": "units",
     "type": "PercentUnits",
     "default": "percent"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.color.brightness",
   "title": "Яркость",
   "category": "sensing",
   "device": "color",
   "cpp": "@.brightness()",
   "python": "@.brightness()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.color.hue",
   "title": "Оттенок",
   "category": "sensing",
   "device": "color",
   "cpp": "@.hue()",
   "python": "@.hue()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.color.color",
   "title": "Цвет",
   "category": "sensing",
   "device": "color",
   "cpp": "@.color()",
   "python": "@.color()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.color.detected",
   "title": "Объект рядом?",
   "category": "sensing",
   "device": "color",
   "cpp": "@.isNearObject()",
   "python": "@.is_near_object()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.bumper.pressing",
   "title": "Датчик нажат?",
   "category": "sensing",
   "device": "bumper",
   "cpp": "@.pressing()",
   "python": "@.pressing()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.touchled.pressing",
   "title": "Светодиод нажат?",
   "category": "sensing",
   "device": "touchled",
   "cpp": "@.pressing()",
   "python": "@.pressing()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.touchled.setColor",
   "title": "Цвет светодиода",
   "category": "sensing",
   "device": "touchled",
   "cpp": "@.setColor($0)",
   "python": "@.set_color($0)",
   "args": [
    {
     "name": "color",
     "type": "Color",
     "default": "green"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.gyro.heading",
   "title": "Курс",
   "category": "sensing",
   "device": "gyro",
   "cpp": "@.heading($0)",
   "python": "@.heading($0)",
   "generation": 1,
   "args": [
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.gyro.rotation",
   "title": "Угол поворота",
   "category": "sensing",
   "device": "gyro",
   "cpp": "@.rotation($0)",
   "python": "@.rotation($0)",
   "generation": 1,
   "args": [
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.gyro.calibrate",
   "title": "Калибровать",
   "category": "sensing",
   "device": "gyro",
   "cpp": "@.calibrate()",
   "python": "@.calibrate()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.gyro.resetHeading",
   "title": "Обнулить курс",
   "category": "sensing",
   "device": "gyro",
   "cpp": "@.resetHeading()",
   "python": "@.reset_heading()",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.inertial.heading",
   "title": "Курс",
   "category": "sensing",
   "device": "inertial",
   "cpp": "@.heading($0)",
   "python": "@.heading($0)",
   "generation": 2,
   "args": [
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.inertial.rotation",
   "title": "Угол поворота",
   "category": "sensing",
   "device": "inertial",
   "cpp": "@.rotation($0)",
   "python": "@.rotation($0)",
   "generation": 2,
   "args": [
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.inertial.calibrate",
   "title": "Калибровать",
   "category": "sensing",
   "device": "inertial",
   "cpp": "@.calibrate()",
   "python": "@.calibrate()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.inertial.reset",
   "title": "Обнулить курс",
   "category": "sensing",
   "device": "inertial",
   "cpp": "@.resetHeading()",
   "python": "@.reset_heading()",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.inertial.setRotation",
   "title": "Задать угол поворота",
   "category": "sensing",
   "device": "inertial",
   "cpp": "@.setRotation($0, $1)",
   "python": "@.set_rotation($0, $1)",
   "generation": 2,
   "args": [
    {
     "name": "value",
     "type": "Number",
     "default": 0
    },
    {
     "name": "units",
     "type": "RotationUnits",
     "default": "degrees"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.vision.takeSnapshot",
   "title": "Сделать снимок",
   "category": "sensing",
   "device": "vision",
   "cpp": "@.takeSnapshot($0)",
   "python": "@.take_snapshot($0)",
   "generation": 1,
   "args": [
    {
     "name": "signature",
     "type": "Symbol",
     "default": "SIG_1"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.vision.objectCount",
   "title": "Число объектов",
   "category": "sensing",
   "device": "vision",
   "cpp": "@.objectCount",
   "python": "@.object_count",
   "generation": 1,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.aivision.takeSnapshot",
   "title": "Сделать снимок",
   "category": "sensing",
   "device": "aivision",
   "cpp": "@.takeSnapshot($0)",
   "python": "@.take_snapshot($0)",
   "generation": 2,
   "args": [
    {
     "name": "objects",
     "type": "Symbol",
     "default": "aivision::ALL_TAGS"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.aivision.objectCount",
   "title": "Число объектов",
   "category": "sensing",
   "device": "aivision",
   "cpp": "@.objectCount",
   "python": "@.object_count",
   "generation": 2,
   "args": [],
   "basic": true
  },
  {
   "id": "vex.brain.print",
   "title": "Вывести на экран",
   "category": "looks",
   "cpp": "Brain.Screen.print($0)",
   "python": "brain.screen.print($0)",
   "args": [
    {
     "name": "text",
     "type": "String",
     "default": "Привет"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.brain.newLine",
   "title": "Новая строка",
   "category": "looks",
   "cpp": "Brain.Screen.newLine()",
   "python": "brain.screen.next_row()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.brain.clearScreen",
   "title": "Очистить экран",
   "category": "looks",
   "cpp": "Brain.Screen.clearScreen()",
   "python": "brain.screen.clear_screen()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.brain.setCursor",
   "title": "Поставить курсор",
   "category": "looks",
   "cpp": "Brain.Screen.setCursor($0, $1)",
   "python": "brain.screen.set_cursor($0, $1)",
   "args": [
    {
     "name": "row",
     "type": "Number",
     "default": 1
    },
    {
     "name": "column",
     "type": "Number",
     "default": 1
    }
   ],
   "basic": false
  },
  {
   "id": "vex.brain.playNote",
   "title": "Сыграть ноту",
   "category": "looks",
   "cpp": "Brain.playNote($0, $1, $2)",
   "python": "brain.play_note($0, $1, $2)",
   "args": [
    {
     "name": "octave",
     "type": "Number",
     "default": 3
    },
    {
     "name": "note",
     "type": "Number",
     "default": 0
    },
    {
     "name": "duration",
     "type": "Number",
     "default": 500
    }
   ],
   "basic": true
  },
  {
   "id": "vex.control.wait",
   "title": "Ждать",
   "category": "control",
   "cpp": "wait($0, $1)",
   "python": "vex.wait($0, $1)",
   "args": [
    {
     "name": "time",
     "type": "Number",
     "default": 1
    },
    {
     "name": "units",
     "type": "TimeUnits",
     "default": "seconds"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.control.timer",
   "title": "Время таймера",
   "category": "control",
   "cpp": "Brain.Timer.time($0)",
   "python": "brain.timer.time($0)",
   "args": [
    {
     "name": "units",
     "type": "TimeUnits",
     "default": "seconds"
    }
   ],
   "basic": true
  },
  {
   "id": "vex.control.resetTimer",
   "title": "Сбросить таймер",
   "category": "control",
   "cpp": "Brain.Timer.reset()",
   "python": "brain.timer.reset()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.controller.axisA",
   "title": "Положение оси A",
   "category": "controller",
   "device": "controller",
   "cpp": "@.AxisA.position()",
   "python": "@.axisA.position()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.controller.axisD",
   "title": "Положение оси D",
   "category": "controller",
   "device": "controller",
   "cpp": "@.AxisD.position()",
   "python": "@.axisD.position()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.controller.buttonEUp",
   "title": "Кнопка E вверх нажата?",
   "category": "controller",
   "device": "controller",
   "cpp": "@.ButtonEUp.pressing()",
   "python": "@.buttonEUp.pressing()",
   "args": [],
   "basic": true
  },
  {
   "id": "vex.controller.buttonEDown",
   "title": "Кнопка E вниз нажата?",
   "category": "controller",
   "device": "controller",
   "cpp": "@.ButtonEDown.pressing()",
   "python": "@.buttonEDown.pressing()",
   "args": [],
   "basic": true
  }
 ],
 "hardware": [
  {
   "id": "motor",
   "title": "Умный мотор",
   "sensor": "",
   "size": [
    24,
    48
   ]
  },
  {
   "id": "distance",
   "title": "Датчик расстояния",
   "sensor": "ultrasonic",
   "generation": 2,
   "size": [
    36,
    24
   ]
  },
  {
   "id": "sonar",
   "title": "Ультразвуковой датчик",
   "sensor": "ultrasonic",
   "generation": 1,
   "size": [
    48,
    24
   ]
  },
  {
   "id": "optical",
   "title": "Оптический датчик",
   "sensor": "color",
   "generation": 2,
   "size": [
    24,
    24
   ]
  },
  {
   "id": "color",
   "title": "Датчик цвета",
   "sensor": "color",
   "generation": 1,
   "size": [
    24,
    24
   ]
  },
  {
   "id": "bumper",
   "title": "Датчик касания",
   "sensor": "touch",
   "size": [
    24,
    36
   ]
  },
  {
   "id": "touchled",
   "title": "Сенсорный светодиод",
   "sensor": "touch",
   "size": [
    24,
    24
   ]
  },
  {
   "id": "gyro",
   "title": "Гироскоп",
   "sensor": "gyro",
   "generation": 1,
   "size": [
    24,
    36
   ]
  },
  {
   "id": "vision",
   "title": "Камера Vision",
   "sensor": "vex_vision",
   "generation": 1,
   "size": [
    60,
    36
   ]
  },
  {
   "id": "aivision",
   "title": "Камера IQ AI Vision",
   "sensor": "vex_vision",
   "generation": 2,
   "size": [
    48,
    36
   ]
  },
  {
   "id": "pneumatic",
   "title": "Пневматика",
   "sensor": "vex_pneumatic",
   "generation": 2,
   "size": [
    48,
    60
   ]
  }
 ]
};
if (typeof module !== "undefined") module.exports = KELVARIS_VEX_CATALOG;
