
§
fleet_updateè€Ð¬ó"
Fleet upda