"""The interface language's texts for the 2D workers and the controllers' modules."""

import importlib.util
import os

_RUNTIME = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_spec = importlib.util.spec_from_file_location("kelvaris_interface_text", os.path.join(_RUNTIME, "interface_text.py"))
_module = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_module)

tr = _module.tr
